// TVuMeter: a segmented LED stereo level meter that captures the default sound input by itself.
// Two capture buffers cycle through the wave input driver; every returned buffer is measured,
// lights the two columns against a ladder of thresholds spaced evenly in decibels, moves a falling
// peak marker per column, is painted at once and is reported to the host through OnVuInput and then
// OnBufferFilled before it goes back to the driver. All of it runs on the UI thread: the driver
// posts MM_WIM_DATA to a hidden TWaveIn window that the meter creates on its owner.
#pragma once

#include "platform/wavein/GlobalMemory.h"
#include "platform/wavein/WaveIn.h"
#include "platform/widgets/CustomControl.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TVuMeter;

using TVuInputEvent = std::function<void(double ChLeft, double ChRight, QObject* Sender)>;
using TBufferEvent = std::function<void(void* Buffer, std::int32_t& Size, QObject* Sender)>;

// The hidden window that receives the driver's buffer-done messages for one meter.
class TWaveIn : public platform::TWinControl {
public:
    explicit TWaveIn(QWidget* parent);
    ~TWaveIn() override;

    TVuMeter* FMeter = nullptr;

protected:
    void WndProc(platform::TMessage& message) override;

private:
    void MMWimData(platform::TMessage& message);
};

class TVuMeter : public platform::TCustomControl {
    Q_OBJECT
    Q_PROPERTY(int MaxLevel READ MaxLevel WRITE SetMaxLevel)
    Q_PROPERTY(int LowLevel READ LowLevel WRITE SetLowLevel)
    Q_PROPERTY(int HighLevel READ HighLevel WRITE SetHighLevel)
    Q_PROPERTY(int MidLevel READ MidLevel WRITE SetMidLevel)
    Q_PROPERTY(uint HighColor READ HighColor WRITE SetHighColor)
    Q_PROPERTY(uint MidColor READ MidColor WRITE SetMidColor)
    Q_PROPERTY(uint LowColor READ LowColor WRITE SetLowColor)
    Q_PROPERTY(bool Stereo READ Stereo WRITE SetStereo)
    Q_PROPERTY(uint BackGRoundColor READ BackGRoundColor WRITE SetBackGRoundColor)

public:
    using TColor = platform::TColor;

    // The owner's window becomes the parent of the meter and of its capture window.
    explicit TVuMeter(QWidget* owner);
    ~TVuMeter() override;

    virtual void StopCapture();
    virtual void FinishCapture();

    int MaxLevel() const { return FMaxLevel; }
    int LowLevel() const { return FLowLevel; }
    int HighLevel() const { return FHighLevel; }
    int MidLevel() const { return FMidLevel; }
    TColor HighColor() const { return FHighColor; }
    TColor MidColor() const { return FMidColor; }
    TColor LowColor() const { return FLowColor; }
    bool Stereo() const { return FStereo; }
    TColor BackGRoundColor() const { return FBackGRoundColor; }

    void SetMaxLevel(int value);
    void SetLowLevel(int value);
    void SetHighLevel(int value);
    void SetMidLevel(int value);
    void SetHighColor(TColor value);
    void SetMidColor(TColor value);
    void SetLowColor(TColor value);
    void SetStereo(bool value);
    void SetBackGRoundColor(TColor value);

    TBufferEvent OnBufferFilled;
    TVuInputEvent OnVuInput;

    static TColor DimColor(TColor color);

protected:
    void Paint() override;

private:
    friend class TWaveIn;
    friend struct VuMeterInspector; // tests look at the engine's state

    // Capture engine
    void UpdateFormat();
    bool AllocHeaders();
    void FreeHeaders();
    bool AllocBuffers();
    bool FreeBuffers();
    bool InitHeaders();
    bool OpenDevice();
    void CloseDevice();
    bool StartCapture();
    bool QueueBuffer();
    bool ProcessBuffer(void* buffer, std::int32_t size);
    void WaveInDestroyed();

    // Level analysis and peak hold
    void BuildLadder();
    void MeasureBuffer(const void* buffer, std::int32_t size);
    void LightColumn(int column, float level);

    // Surface
    void UpdateColumns();
    void DrawSegment(int row, bool dim, int column);
    void DrawPeakMarker(int row, int column);
    void RedrawSegments();
    void FillBackground();
    void UpdateSize();
    void UpdateDimColors();
    int RowY(int row) const { return height() - 3 * row - 2; }

    static constexpr int kSlots = 4;
    static constexpr int kLadderSize = 101;

    QWidget* FOwner;

    std::int32_t FBufferSize = 0;
    std::int32_t FRequestedSize = 0;
    std::int32_t FBufferCount = 0;
    bool FDeviceOpen = false;
    platform::WAVEFORMATEX FWaveFormat{};
    unsigned FDeviceID = 0;
    platform::HGLOBAL FHeaderHandles[kSlots] = {};
    platform::WAVEHDR* FHeaders[kSlots] = {};
    char* FBuffers[kSlots] = {};
    platform::HGLOBAL FBufferHandles[kSlots] = {};
    std::int32_t FCurrentBuffer = 0;
    bool FActive = false;
    QString FLastError;
    bool FRecording = false;
    std::int32_t FQueued = 0;
    platform::HWAVEIN FWaveInHandle = nullptr;
    QPointer<TWaveIn> FWaveIn;

    float FPeakLeft = 0;
    float FPeakRight = 0;
    double FPeakHold[2] = {};
    std::int32_t FLitIndex[2] = {};
    float FThresholds[kLadderSize] = {};
    TColor FLitColors[kLadderSize] = {};
    TColor FDimColors[kLadderSize] = {};
    std::int32_t FTopSegment = 0;

    TColor FBackGRoundColor = 0;
    std::int32_t FMaxLevel = 0;
    std::int32_t FLowLevel = 0;
    std::int32_t FHighLevel = 0;
    std::int32_t FMidLevel = 0;
    bool FStereo = false;
    std::int32_t FColumns[4] = {};
    TColor FHighColor = 0;
    TColor FDimHighColor = 0;
    TColor FMidColor = 0;
    TColor FDimMidColor = 0;
    TColor FLowColor = 0;
    TColor FDimLowColor = 0;
    std::int32_t FCachedWidth = 0;
    std::int32_t FCachedHeight = 0;
    std::unique_ptr<platform::TBitmap> FBitmap;
};
