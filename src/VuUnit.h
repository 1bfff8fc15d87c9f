// TVuForm: the program's one window. A borderless skinned window hosting the level meter between
// two needle gauges, the strip with the four pictures of the sound, the open hotspot and the volume
// slider. Its components, their places and settings come from the form description
// (resources/VuUnit.ui); this class wires their events to the handlers below. The pictures, the
// mixer route probe and the media services live in VuUnitPictures.cpp, VuUnitMixer.cpp and
// VuUnitMedia.cpp.
#pragma once

#include "platform/raster/Bitmap.h"
#include "platform/widgets/MouseTypes.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QTimer;
class TVuMeter;

namespace platform {
class TAudioMixer;
class TGauge;
class TImage;
class TLabel;
class TMediaPlayer;
class TOpenDialog;
class TPaintBox;
class TTrackBar;
} // namespace platform

namespace Ui {
class TVuForm;
}

class TVuForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int FontPixelSize READ FontPixelSize WRITE SetFontPixelSize)

public:
    explicit TVuForm(QWidget* parent = nullptr);
    ~TVuForm() override;

    // The height of the form's letters in pixels; its controls take the form's font.
    int FontPixelSize() const;
    void SetFontPixelSize(int value);

    // Components, as the form description names them.
    platform::TImage* Image1 = nullptr;
    platform::TLabel* CloseBtn = nullptr;
    platform::TLabel* MoveLabel = nullptr;
    platform::TLabel* OpenBtn = nullptr;
    platform::TTrackBar* VolumeBar = nullptr;
    platform::TGauge* Meter1 = nullptr;
    platform::TGauge* Meter2 = nullptr;
    platform::TPaintBox* PaintBox = nullptr;
    QTimer* TestTimer = nullptr;
    TVuMeter* VuMeter1 = nullptr;
    platform::TOpenDialog* OpenDialog = nullptr;

    void InitMixer();
    void DrawGrid();
    void DrawShow();
    void DrawSpec();
    void DrawScope1();
    void DrawScope2();
    void VuMeter1BufferFilled(void* Buffer, std::int32_t& Size, QObject* Sender);
    void VuMeter1VuInput(double ChLeft, double ChRight, QObject* Sender);
    void PaintBoxClick(QObject* Sender);
    void CloseBtnClick(QObject* Sender);
    void FormMouseDown(QObject* Sender, platform::TMouseButton Button, platform::TShiftState Shift,
                       int X, int Y);
    void FormMouseMove(QObject* Sender, platform::TShiftState Shift, int X, int Y);
    void OpenBtnClick(QObject* Sender);
    void VolumeBarChange(QObject* Sender);
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void TestTimerTimer(QObject* Sender);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend struct VuFormInspector; // tests look at the window's state

    static constexpr int kStoreSize = 4097;
    static constexpr int kBins = 1025;

    struct TSampleStore {
        float Left[kStoreSize];
        float Right[kStoreSize];
    };

    void CreateComponents();
    void BindEvents();
    void DrawStep();
    void CreateOpenDialog();
    void MediaStartUp();
    void MediaCleanUp();
    void WalkMixerLines(platform::TAudioMixer& mixer);
    void HandleMixerLine(platform::TAudioMixer& mixer, int d, int c);
    void TryMixerLine(platform::TAudioMixer& mixer, int d, int c);
    void BeginPicture(const QString& name);
    void ClearBitmap();
    void EndPicture(bool show);

    Ui::TVuForm* FUi = nullptr;
    std::int32_t FGridStep = 0;
    std::int32_t FDrawMode = 0;
    TSampleStore FSamples{};
    std::int32_t FSpecLeft[kBins] = {};
    std::int32_t FSpecRight[kBins] = {};
    platform::TMediaPlayer* FPlayer = nullptr;
    platform::TBitmap* FBitmap = nullptr;
    std::unique_ptr<platform::TBitmap> FDrawBitmap; // the strip's one reusable drawing bitmap
    std::int32_t FDragX = 0;
    std::int32_t FDragY = 0;
    std::uint32_t FVolumeCell = 0; // where the output volume is read into
    std::uint32_t FVolume = 0;
    double FInputPeak = 0;
    std::int32_t FMixerFound = 0;
    bool FCentred = false;
};

// The one window, stored here before it is constructed.
extern TVuForm* VuForm;
