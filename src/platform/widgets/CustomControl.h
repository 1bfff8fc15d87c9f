// A windowed control that paints itself through Paint() onto its own screen canvas. The canvas is
// a bitmap the size of the control that paintEvent shows in one copy; nothing is erased behind it.
// PaintNow() paints the canvas at once through Paint(); a control on screen shows it with the
// window's next update, in the same flush as the other controls' changes.
// Where the surface is new (first shown, or grown) and Paint() draws nothing there, it shows the
// control's Color.
#pragma once

#include "platform/raster/Bitmap.h"
#include "platform/widgets/WinControl.h"

namespace platform {

class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(QWidget* owner);

    // The control's screen canvas, sized to the control.
    TCanvas& Canvas();
    const TBitmap& Surface() const { return fSurface; }

    TColor Color() const { return fColor; }
    void SetColor(TColor value) { fColor = value; }

protected:
    virtual void Paint() {}
    void PaintNow();
    void Invalidate() { update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    void FitSurface();

    TBitmap fSurface;
    bool fSurfaceCurrent = false; // painted by PaintNow() since the last paint event
    TColor fColor = clBlack;
};

} // namespace platform
