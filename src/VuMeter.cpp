#include "VuMeter.h"

#include "Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

using namespace platform;

namespace {

constexpr unsigned kHeaderFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE; // 0x2042
constexpr unsigned kBufferFlags = GMEM_MOVEABLE | GMEM_DDESHARE;                 // 0x2002
constexpr unsigned kHeaderSize = sizeof(WAVEHDR);

// Four interleaved stereo frames: the left samples in lanes 0, 2, 4 and 6, the right ones between.
using FourFrames = std::int16_t __attribute__((vector_size(16)));

// The highest left and right sample of the frames, each at least 0 (only positive samples can
// raise a peak). Four frames at a time, the last few one by one.
std::pair<std::int16_t, std::int16_t> PeaksOf(const unsigned char* bytes, std::int32_t frames) {
    FourFrames peak{};
    std::int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        FourFrames four;
        std::memcpy(&four, bytes + 4 * i, sizeof four);
        peak = peak > four ? peak : four;
    }
    std::int16_t left = std::max({peak[0], peak[2], peak[4], peak[6]});
    std::int16_t right = std::max({peak[1], peak[3], peak[5], peak[7]});
    for (; i < frames; ++i) {
        std::int16_t frame[2];
        std::memcpy(frame, bytes + 4 * i, sizeof frame);
        left = std::max(left, frame[0]);
        right = std::max(right, frame[1]);
    }
    return {left, right};
}

// The row above which a zone lies when it begins `below` decibels under the top of a ladder of
// count + 1 rows spanning range decibels. A level set outside the range puts the zone beyond the
// ladder; it is kept just beyond (-1 or count + 1), where it colours the same rows.
int ZoneStart(long long below, int count, long long range) {
    const double rows = double(below * count) / double(range);
    return count - Round(std::clamp(rows, -1.0, count + 1.0));
}

// Setting one of the two range levels moves the other one step beyond it where they would cross;
// at the ends of 32 bits that step is not taken, and the two are equal.
std::int32_t StepFrom(std::int32_t level, int step) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::int64_t{level} + step, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TWaveIn

TWaveIn::TWaveIn(QWidget* parent) : TWinControl(parent) {}

// The owner's window may destroy its children before the meter: the driver must not go on posting
// to a window that is gone, so capture stops with it.
TWaveIn::~TWaveIn() {
    if (FMeter)
        FMeter->WaveInDestroyed();
}

void TWaveIn::WndProc(TMessage& message) {
    if (message.Msg == MM_WIM_DATA)
        MMWimData(message);
    else
        TWinControl::WndProc(message);
}

// The driver returns buffers in the order they were queued, so the buffer that came back is the
// one in the meter's current slot, whichever header the message names. A buffer handed back short
// (its input ended, the device went away) holds stale samples past what was recorded: it is not
// measured nor reported, only queued again.
//
// An error out of the host's handlers is passed on (to the error box) only once the buffer is back
// at the driver: the box runs a message loop of its own, and the buffers returned inside it must
// find the slots in step, or capture would end behind the box.
void TWaveIn::MMWimData(TMessage&) {
    TVuMeter* meter = FMeter;
    if (!meter)
        return;
    meter->FQueued = meter->FQueued - 1;
    meter->FRecording = meter->FQueued > 0;
    const WAVEHDR& header = *meter->FHeaders[meter->FCurrentBuffer];
    const bool full = header.dwBytesRecorded >= header.dwBufferLength;
    std::exception_ptr handlerError;
    bool queueAgain = false;
    try {
        queueAgain =
            full ? meter->ProcessBuffer(meter->FBuffers[meter->FCurrentBuffer], meter->FBufferSize)
                 : meter->FActive;
    } catch (...) {
        handlerError = std::current_exception();
        queueAgain = true; // the handlers run only while the engine is active
    }
    if (queueAgain)
        meter->QueueBuffer();
    if (!meter->FRecording) {
        meter->FActive = false;
        meter->CloseDevice();
    }
    if (handlerError)
        std::rethrow_exception(handlerError);
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

TVuMeter::TVuMeter(QWidget* owner) : TCustomControl(nullptr), FOwner(owner) {
    FBufferCount = 2;
    FRequestedSize = 8192;
    FRecording = false;
    FDeviceID = WAVE_MAPPER;
    FWaveFormat.wFormatTag = WAVE_FORMAT_PCM;
    FWaveFormat.wBitsPerSample = 16;
    FWaveFormat.nChannels = 2;
    FWaveFormat.nSamplesPerSec = 48000;
    UpdateFormat();

    std::fill(std::begin(FBuffers), std::end(FBuffers), nullptr);
    AllocHeaders();
    AllocBuffers();

    FBitmap = std::make_unique<TBitmap>();
    resize(16, 98);
    SetBackGRoundColor(clBlack);
    UpdateSize();
    FillBackground();
    FCachedWidth = width();
    FCachedHeight = height();

    FPeakLeft = 0;
    FPeakRight = 0;

    FHighColor = clRed;
    FMidColor = clYellow;
    FLowColor = clLime;
    UpdateDimColors();

    FMaxLevel = 0;
    FLowLevel = -40;
    FHighLevel = -3;
    FMidLevel = -12;

    FStereo = false;
    SetStereo(true);

    if (OpenDevice())
        StartCapture();

    LightColumn(0, 0.9f);
    LightColumn(1, 0.9f);

    // The owner's window becomes the meter's parent once the meter is built, as when a form
    // description is read; until then the full redraws only reset the walks.
    if (owner) {
        setParent(owner);
        setVisible(true);
    }
}

TVuMeter::~TVuMeter() {
    FBitmap.reset();
    FActive = false;
    CloseDevice();
    FreeBuffers();
    FreeHeaders();
    // The close made the driver post a message for every buffer still queued; the capture window
    // goes with its meter so that none of them reaches a destroyed meter.
    if (FWaveIn) {
        FWaveIn->FMeter = nullptr;
        delete FWaveIn.data();
    }
}

void TVuMeter::WaveInDestroyed() {
    FActive = false;
    CloseDevice();
    FWaveIn = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Capture engine

void TVuMeter::UpdateFormat() {
    FWaveFormat.nBlockAlign =
        static_cast<std::uint16_t>((FWaveFormat.wBitsPerSample / 8) * FWaveFormat.nChannels);
    FWaveFormat.nAvgBytesPerSec = FWaveFormat.nBlockAlign * FWaveFormat.nSamplesPerSec;
    FBufferSize = FRequestedSize - (FRequestedSize % FWaveFormat.nBlockAlign);
}

bool TVuMeter::AllocHeaders() {
    for (int slot = 0; slot < kSlots; ++slot) {
        FHeaderHandles[slot] = GlobalAlloc(kHeaderFlags, kHeaderSize);
        if (!FHeaderHandles[slot]) {
            FreeHeaders();
            FLastError = QStringLiteral("Error allocating wave header memory");
            return false;
        }
        FHeaders[slot] = static_cast<WAVEHDR*>(GlobalLock(FHeaderHandles[slot]));
        if (!FHeaders[slot]) {
            FreeHeaders();
            return false;
        }
    }
    return true;
}

void TVuMeter::FreeHeaders() {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!FHeaderHandles[slot])
            continue;
        GlobalUnlock(FHeaderHandles[slot]);
        GlobalFree(FHeaderHandles[slot]);
        FHeaderHandles[slot] = nullptr;
        FHeaders[slot] = nullptr;
    }
}

bool TVuMeter::AllocBuffers() {
    for (int slot = 0; slot < FBufferCount; ++slot) {
        FBufferHandles[slot] = GlobalAlloc(kBufferFlags, static_cast<std::size_t>(FBufferSize));
        if (!FBufferHandles[slot]) {
            FreeBuffers();
            return false;
        }
        FBuffers[slot] = static_cast<char*>(GlobalLock(FBufferHandles[slot]));
        if (!FBuffers[slot]) {
            FreeBuffers();
            return false;
        }
        // Without headers there is nowhere to keep the address; the device is then never opened.
        if (FHeaders[slot])
            FHeaders[slot]->lpData = FBuffers[slot];
    }
    return true;
}

bool TVuMeter::FreeBuffers() {
    bool freed = false;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!FBufferHandles[slot])
            continue;
        GlobalUnlock(FBufferHandles[slot]);
        GlobalFree(FBufferHandles[slot]);
        FBufferHandles[slot] = nullptr;
        FBuffers[slot] = nullptr;
        freed = true;
    }
    return freed;
}

bool TVuMeter::InitHeaders() {
    UpdateFormat();
    for (int slot = 0; slot < FBufferCount; ++slot) {
        WAVEHDR& header = *FHeaders[slot];
        header.lpData = FBuffers[slot];
        header.dwBufferLength = static_cast<std::uint32_t>(FBufferSize);
        header.dwBytesRecorded = 0;
        header.dwUser = 0;
        header.dwFlags = 0;
        header.dwLoops = 0;
        header.lpNext = nullptr;
        header.reserved = 0;
    }
    return true;
}

bool TVuMeter::OpenDevice() {
    // A meter whose header blocks could not be had stays idle, never opened.
    if (FDeviceOpen || !FHeaders[0])
        return false;
    FCurrentBuffer = 0;

    auto* waveIn = new TWaveIn(FOwner);
    waveIn->setVisible(false);
    waveIn->FMeter = this;
    FWaveIn = waveIn;
    // A window that cannot receive messages would never hear of a returned buffer.
    if (!waveIn->Handle())
        return false;

    if (waveInOpen(&FWaveInHandle, FDeviceID, &FWaveFormat, waveIn, 0,
                   CALLBACK_WINDOW | WAVE_ALLOWSYNC) != MMSYSERR_NOERROR)
        return false;
    FDeviceOpen = true;

    if (!InitHeaders())
        return false;
    for (int slot = 0; slot < FBufferCount; ++slot) {
        if (waveInPrepareHeader(FWaveInHandle, FHeaders[slot], kHeaderSize) != MMSYSERR_NOERROR) {
            CloseDevice();
            return false;
        }
    }
    FQueued = 0;
    FActive = true;
    FRecording = true;
    return true;
}

// Unprepare comes before the reset: a header still queued stays prepared, which is harmless.
void TVuMeter::CloseDevice() {
    FRecording = false;
    if (FDeviceOpen) {
        for (int slot = 0; slot < FBufferCount; ++slot)
            waveInUnprepareHeader(FWaveInHandle, FHeaders[slot], kHeaderSize);
        waveInReset(FWaveInHandle);
        waveInClose(FWaveInHandle);
    }
    FDeviceOpen = false;
}

bool TVuMeter::StartCapture() {
    if (waveInStart(FWaveInHandle) != MMSYSERR_NOERROR) {
        CloseDevice();
        return false;
    }
    FRecording = true;
    for (int i = 0; i < FBufferCount; ++i) {
        if (!QueueBuffer()) {
            CloseDevice();
            return false;
        }
    }
    return true;
}

bool TVuMeter::QueueBuffer() {
    WAVEHDR* header = FHeaders[FCurrentBuffer];
    header->dwFlags = WHDR_PREPARED; // clears the done flag the driver set
    if (waveInAddBuffer(FWaveInHandle, header, kHeaderSize) != MMSYSERR_NOERROR) {
        FinishCapture();
        return false;
    }
    FCurrentBuffer = (FCurrentBuffer + 1) % FBufferCount;
    FQueued = FQueued + 1;
    return true;
}

bool TVuMeter::ProcessBuffer(void* buffer, std::int32_t size) {
    const bool active = FActive;
    if (active) {
        MeasureBuffer(buffer, size);
        if (OnBufferFilled) {
            std::int32_t sizeCopy = size; // whatever the handler writes here is discarded
            OnBufferFilled(buffer, sizeCopy, nullptr);
        }
    }
    return active;
}

void TVuMeter::StopCapture() {
    if (!FDeviceOpen)
        return;
    FRecording = false;
    FActive = false;
    waveInReset(FWaveInHandle);
    CloseDevice();
}

void TVuMeter::FinishCapture() {
    if (FDeviceOpen)
        FActive = false;
}

// ---------------------------------------------------------------------------------------------
// Level analysis and peak hold

void TVuMeter::BuildLadder() {
    // Below 5 pixels the ladder would have no rows (and divide zero by zero); from 305 pixels on
    // it would outgrow its 101-entry tables. Both keep the nearest ladder that fits.
    const int count = std::clamp((height() - 2) / 3 - 1, 1, kLadderSize - 2);
    // 64 bits: levels may lie anywhere in 32 bits, and so may their differences times count.
    const long long range = std::max<long long>(std::int64_t{FMaxLevel} - FLowLevel, 1);
    const int midStart = ZoneStart(std::int64_t{FMaxLevel} - FMidLevel, count, range);
    const int highStart = ZoneStart(std::int64_t{FMaxLevel} - FHighLevel, count, range);
    const int top = count + 1;
    FTopSegment = top;

    for (int i = top; i >= 0; --i) {
        // Row i stands range * (top - i) / top decibels below full scale.
        FThresholds[i] =
            static_cast<float>(std::pow(10.0, ((top - i) * -1.0 / top) * (range * 0.05)));
        if (i > highStart) {
            FLitColors[i] = FHighColor;
            FDimColors[i] = FDimHighColor;
        } else if (i > midStart) {
            FLitColors[i] = FMidColor;
            FDimColors[i] = FDimMidColor;
        } else {
            FLitColors[i] = FLowColor;
            FDimColors[i] = FDimLowColor;
        }
    }
    UpdateColumns();
    RedrawSegments();
}

void TVuMeter::MeasureBuffer(const void* buffer, std::int32_t size) {
    const auto [peakLeft, peakRight] =
        PeaksOf(static_cast<const unsigned char*>(buffer), size >= 4 ? size / 4 : 0);
    FPeakLeft = peakLeft;
    FPeakRight = peakRight;

    // The lights follow a scaled level: nothing below 800, and full scale reaches only 0.761.
    const float levelLeft = static_cast<float>((FPeakLeft - 800.0) * (1.0 / 32767) * 0.78);
    LightColumn(0, levelLeft);
    if (FStereo) {
        const float levelRight = static_cast<float>((FPeakRight - 800.0) * (1.0 / 32767) * 0.78);
        LightColumn(1, levelRight);
    }
    // One division in float rounds the exact quotient once; a float reciprocal would round twice.
    FPeakLeft = FPeakLeft / 32767.0f;
    FPeakRight = FPeakRight / 32767.0f;

    DrawPeakMarker(Round(FPeakHold[0]), 0);
    if (FStereo)
        DrawPeakMarker(Round(FPeakHold[1]), 1);
    PaintNow();

    if (OnVuInput)
        OnVuInput(FPeakLeft, FPeakRight, this);
    for (double& hold : FPeakHold) {
        if (hold > -1)
            hold -= 0.0625;
    }
}

void TVuMeter::LightColumn(int column, float level) {
    const int top = FTopSegment;
    int i = FLitIndex[column];
    if (level > FThresholds[i]) {
        while (i < top && level > FThresholds[i]) {
            DrawSegment(i, false, column);
            ++i;
            if (i > FPeakHold[column])
                FPeakHold[column] = i;
        }
    } else {
        while (i > 0 && level <= FThresholds[i]) {
            DrawSegment(i, true, column);
            --i;
        }
    }
    FLitIndex[column] = i;
}

// ---------------------------------------------------------------------------------------------
// Surface

void TVuMeter::UpdateColumns() {
    const int w = FStereo ? width() / 2 : width();
    FColumns[0] = 1;
    FColumns[2] = w - 2;
    FColumns[1] = w + 1;
    FColumns[3] = width() - 2;
}

void TVuMeter::DrawSegment(int row, bool dim, int column) {
    TCanvas& canvas = FBitmap->Canvas();
    canvas.Pen.Width = 2;
    canvas.Pen.Color = dim ? FDimColors[row] : FLitColors[row];
    canvas.MoveTo(FColumns[column], RowY(row));
    canvas.LineTo(FColumns[column + 2], RowY(row));
}

// The marker's row in its lit colour, and the row above it dim again: that wipes the marker's
// previous place as it falls.
void TVuMeter::DrawPeakMarker(int row, int column) {
    if (row >= 0 && row <= FTopSegment)
        DrawSegment(row, false, column);
    if (row + 1 >= 0 && row + 1 <= FTopSegment)
        DrawSegment(row + 1, true, column);
}

// Row 0 is left out: it shows the background until a walk lights it.
void TVuMeter::RedrawSegments() {
    if (FBitmap && parentWidget()) {
        FillBackground();
        for (int row = 1; row <= FTopSegment; ++row) {
            DrawSegment(row, true, 0);
            if (FStereo)
                DrawSegment(row, true, 1);
        }
    }
    FLitIndex[0] = 0;
    FLitIndex[1] = 0;
}

void TVuMeter::FillBackground() {
    TCanvas& canvas = FBitmap->Canvas();
    canvas.Brush.Color = FBackGRoundColor;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect({0, 0, FCachedWidth, FCachedHeight});
}

void TVuMeter::UpdateSize() {
    if (!FBitmap || (width() == FCachedWidth && height() == FCachedHeight))
        return;
    FBitmap->SetSize(width(), height());
    FCachedWidth = width();
    FCachedHeight = height();
    BuildLadder();
    RedrawSegments();
    Invalidate();
}

// A size change reaches the surface here, lazily: this paint rebuilds and the next one shows it.
void TVuMeter::Paint() {
    if (FCachedWidth != width() || FCachedHeight != height()) {
        UpdateSize();
        return;
    }
    Canvas().Draw(0, 0, *FBitmap);
}

TVuMeter::TColor TVuMeter::DimColor(TColor color) {
    return (color >> 1) & 0x7F7F7F7Fu;
}

void TVuMeter::UpdateDimColors() {
    FDimHighColor = DimColor(FHighColor);
    FDimMidColor = DimColor(FMidColor);
    FDimLowColor = DimColor(FLowColor);
    RedrawSegments();
}

// ---------------------------------------------------------------------------------------------
// Properties

void TVuMeter::SetMaxLevel(int value) {
    FMaxLevel = value;
    if (FMaxLevel < FLowLevel)
        FMaxLevel = StepFrom(FLowLevel, +1);
    BuildLadder();
}

void TVuMeter::SetLowLevel(int value) {
    FLowLevel = value;
    if (FLowLevel > FMaxLevel)
        FLowLevel = StepFrom(FMaxLevel, -1);
    BuildLadder();
}

void TVuMeter::SetHighLevel(int value) {
    FHighLevel = std::max(std::min(value, FMaxLevel), FLowLevel);
    BuildLadder();
}

void TVuMeter::SetMidLevel(int value) {
    FMidLevel = std::max(std::min(value, FMaxLevel), FLowLevel);
    BuildLadder();
}

void TVuMeter::SetHighColor(TColor value) {
    FHighColor = value;
    UpdateDimColors();
}

void TVuMeter::SetMidColor(TColor value) {
    FMidColor = value;
    UpdateDimColors();
}

void TVuMeter::SetLowColor(TColor value) {
    FLowColor = value;
    UpdateDimColors();
}

// The channel count is rewritten even when the value is unchanged; an open device keeps the
// format it was opened with.
void TVuMeter::SetStereo(bool value) {
    if (value != FStereo) {
        FStereo = value;
        BuildLadder();
    }
    FWaveFormat.nChannels = value ? 2 : 1;
    UpdateFormat();
}

// The screen shows the background too where a paint copies nothing (after a size change).
void TVuMeter::SetBackGRoundColor(TColor value) {
    FBackGRoundColor = value;
    SetColor(value);
    RedrawSegments();
    Invalidate();
}
