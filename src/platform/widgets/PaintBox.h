// A paint box: a plain area with a canvas that keeps what was drawn on it and shows it. It has no
// paint handler of its own; whatever is drawn through Canvas() is shown at the next paint.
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

private:
    TBitmap fSurface;
    bool fPressed = false;
};

} // namespace platform
