// A gauge that shows how far Progress lies between MinValue and MaxValue as a whole percentage,
// truncated toward zero. The needle kind draws a half disc in BackColor standing on a base line
// on a Color background, and a needle in ForeColor turning about the middle of the base line
// through half a turn: left at 0 %, up at 50 %, right at 100 %, none below 1 %. The other kinds
// show only the background and the text. With ShowText the percentage is written in the middle in
// the widget's font, each letter inverting what lies beneath it. Setting Progress clamps it to
// MinValue..MaxValue, and the gauge asks for a repaint only when the shown percentage changes.
// Presses on it, and the moves after them, never reach the window beneath.
// Drawn with QPainter into a backbuffer that is copied in one piece. The plain face (background,
// disc and base line) is drawn only when the look or size changes; the needle and the letters of
// each percentage are drawn once and kept as the pixels where they differ from the plain face, so
// a repaint only swaps the old marks in the backbuffer for the new.
#pragma once

#include "platform/raster/Colors.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

namespace platform {

class TGauge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(platform::TGauge::TGaugeKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Progress READ Progress WRITE SetProgress)
    Q_PROPERTY(platform::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(platform::TColor BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(platform::TColor ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(bool ShowText READ ShowText WRITE SetShowText)

public:
    enum TGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };
    Q_ENUM(TGaugeKind)

    explicit TGauge(QWidget* parent = nullptr);

    TGaugeKind Kind() const { return fKind; }
    void SetKind(TGaugeKind value);
    int MinValue() const { return fMinValue; }
    void SetMinValue(int value);
    int MaxValue() const { return fMaxValue; }
    void SetMaxValue(int value);
    int Progress() const { return fProgress; }
    void SetProgress(int value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    TColor BackColor() const { return fBackColor; }
    void SetBackColor(TColor value);
    TColor ForeColor() const { return fForeColor; }
    void SetForeColor(TColor value);
    bool ShowText() const { return fShowText; }
    void SetShowText(bool value);

    // The shown percentage, and how many repaints the gauge has asked for.
    int PercentDone() const { return fPercent; }
    int RepaintRequests() const { return fRepaintRequests; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A pixel of the face, by its index in the image, and its colour there.
    struct TPixel {
        int Index;
        QRgb Color;
    };
    using TMarks = std::vector<TPixel>;
    // Where the half disc lies: the column of its centre, the row of its diameter, its radius.
    struct TDial {
        int CentreX;
        int DiameterY;
        int Radius;
    };

    template <typename T> void SetLook(T& field, T value);
    void SetRange(int minValue, int maxValue);
    void ClampProgress(int value);
    void Invalidate();
    void ForgetFaces();
    void ComposeFace();
    TMarks MarksOf(int percent) const;
    TDial DialOf() const;
    void DrawPlainFace(QImage& face) const;
    void DrawMarks(QImage& face, int percent) const;
    void DrawNeedle(QImage& face, int percent) const;
    void DrawText(QImage& face, int percent) const;

    TGaugeKind fKind = gkNeedle;
    int fMinValue = 0;
    int fMaxValue = 100;
    int fProgress = 0;
    int fPercent = 0;
    TColor fColor = clSilver;
    TColor fBackColor = clWhite;
    TColor fForeColor = clBlack;
    bool fShowText = true;
    int fRepaintRequests = 0;
    QImage fPlain;                                 // null until drawn for the current look and size
    std::array<std::optional<TMarks>, 101> fMarks; // per percentage, once drawn
    QImage fFace;                                  // the plain face with the shown marks over it
    const TMarks* fShownMarks = nullptr;
};

} // namespace platform
