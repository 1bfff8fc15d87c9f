// A paint box: a plain area with a canvas that keeps what was drawn on it and shows it. It has no
// paint handler of its own; whatever is drawn through Canvas() is shown at the next paint. Until
// something is drawn the box is see-through: what lies behind it shows. A click is a left press and
// release both on the box; the second press of a double click is not the start of one. The box
// keeps its presses and the moves that follow them from its parent.
#pragma once

#include "platform/raster/Bitmap.h"

#include <QWidget>

#include <functional>

namespace platform {

class TPaintBox : public QWidget {
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    TCanvas& Canvas();
    const TBitmap& Surface() const { return fSurface; }

    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Drawn();

    TBitmap fSurface;
    bool fDrawn = false;
    bool fPressed = false;
};

} // namespace platform
