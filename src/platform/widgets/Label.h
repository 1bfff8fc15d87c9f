// A label: a caption over its parent, optionally transparent so that the picture beneath shows
// through, and a mouse target. Every press on a label stays with it (it never reaches the window
// beneath), and while a button is held the moves keep coming to the label that got the press (Qt's
// implicit grab). Coordinates of its events are in the label's own pixels. The second press of a
// double click is reported as a press but does not start a click. Over QLabel.
#pragma once

#include "platform/raster/Colors.h"
#include "platform/widgets/MouseTypes.h"

#include <QLabel>

#include <functional>

namespace platform {

class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(platform::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(platform::TColor FontColor READ FontColor WRITE SetFontColor)

public:
    explicit TLabel(QWidget* parent = nullptr);

    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    TColor FontColor() const { return fFontColor; }
    void SetFontColor(TColor value);

    std::function<void()> OnClick;
    std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown;
    std::function<void(TShiftState Shift, int X, int Y)> OnMouseMove;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ApplyColors();

    bool fTransparent = false;
    TColor fColor = clSilver;
    TColor fFontColor = clBlack;
    bool fClicking = false;
};

} // namespace platform
