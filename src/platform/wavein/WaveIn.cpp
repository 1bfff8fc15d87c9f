/*
 * Carries the waveIn* calls from the program to whichever driver opened the device. An open goes
 * through the driver set in the one shared table, or through a default that tries the sound server
 * and then ALSA, and the device it yields is listed there together with that driver. Each later
 * call looks its handle up in the table first and forwards to the device only if it is found.
 * Closing takes the entry out of the table, and destroying the entry ends the device.
 */
#include "platform/wavein/WaveIn.h"

#include "platform/wavein/AlsaWaveIn.h"
#include "platform/wavein/CaptureSource.h"
#include "platform/wavein/PulseWaveIn.h"
#include "platform/wavein/WaveInDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace {

// What a device of the capture source is called in a message, on a sound server or on ALSA.
std::string DeviceName(bool soundServer) {
    const CaptureSource& source = CurrentCaptureSource();
    switch (source.kind) {
    case CaptureSource::Kind::DefaultOutput:
        return "the monitor of the sound server's default output";
    case CaptureSource::Kind::Named:
        return (soundServer ? "the sound server's source \"" : "ALSA device \"") + source.name +
               '"';
    // Leaves the switch for the shared return below. With no default label, a compiler that checks
    // enum switches can point out a kind added later.
    case CaptureSource::Kind::DefaultInput:
        break;
    }
    return soundServer ? "the sound server's default source" : "ALSA device \"default\"";
}

const char* Reason(MMRESULT result, bool soundServer) {
    switch (result) {
    case MMSYSERR_NODRIVER:
        return "no such device";
    case WAVERR_BADFORMAT:
        return "16-bit stereo at 48000 frames per second refused";
    case MMSYSERR_NOMEM:
        return "out of memory or file descriptors";
    default:
        return soundServer ? "the server started no record stream (no such source, or no answer "
                             "within a second)"
                           : "the device failed";
    }
}

// The sound server's own client API wherever a server answers; ALSA's "default" PCM where none
// does. A server that answers but cannot start capture in time fails the open: ALSA's pulse plugin
// would only wait for the same server, far longer. A failure is told in one line on stderr, since
// the meter shows none.
MMRESULT OpenDefault(const WAVEFORMATEX& format, TWinControl* callback,
                     std::unique_ptr<WaveInDevice>& device) {
    bool soundServer = true;
    MMRESULT result = PulseWaveIn::Open(format, callback, device);
    // Only this result leads on to ALSA. soundServer changes along with it, so the message below
    // names the device that was tried last.
    if (result == MMSYSERR_NODRIVER) {
        soundServer = false;
        result = AlsaWaveInDriver().Open(format, callback, device);
    }
    if (result != MMSYSERR_NOERROR)
        std::fprintf(stderr, "%s: cannot capture from %s: %s\n", program_invocation_short_name,
                     DeviceName(soundServer).c_str(), Reason(result, soundServer));
    return result;
}

// Ends a listed device through Destroy() rather than a plain delete, so that a driver can override
// how it goes and leave the freeing to its own thread.
struct DeviceDestroyer {
    void operator()(WaveInDevice* device) const { device->Destroy(); }
};

// An open device, and the driver that opened it.
struct DeviceEntry {
    std::unique_ptr<WaveInDevice, DeviceDestroyer> Device;
    const WaveInDriver* Driver;
};

// The open devices: a handle is valid only while it is listed here, so calls on a closed or
// foreign handle fail instead of touching freed memory.
class DeviceTable {
public:
    WaveInDriver& Driver() {
        std::lock_guard lock(fLock);
        // With no driver set, or after SetDriver(nullptr), opens go to the default one.
        return fDriver ? *fDriver : DriverOf<&OpenDefault>();
    }
    void SetDriver(WaveInDriver* driver) {
        std::lock_guard lock(fLock);
        fDriver = driver;
    }
    void Add(std::unique_ptr<WaveInDevice> device, const WaveInDriver* driver) {
        std::lock_guard lock(fLock);
        // Ownership passes from a pointer that would delete the device to one that calls
        // Destroy().
        fOpen.push_back({decltype(DeviceEntry::Device)(device.release()), driver});
    }
    // Gives null for a handle that is not listed. The pointer is used after the lock is let go, so
    // calls that use a device and calls that close it must not overlap.
    WaveInDevice* Find(HWAVEIN handle) {
        std::lock_guard lock(fLock);
        auto it = std::ranges::find(fOpen, handle,
                                    [](const DeviceEntry& entry) { return entry.Device.get(); });
        return it == fOpen.end() ? nullptr : it->Device.get();
    }
    // Takes the matching devices out and destroys them outside the lock: closing joins threads.
    template <class Match> void Close(Match match) {
        // Declared outside the locked block, so its entries are destroyed on return, after the
        // lock is released.
        std::vector<DeviceEntry> closing;
        {
            std::lock_guard lock(fLock);
            // Entries to keep go to the front and moved covers the matching rest: closing B among
            // A, B and C leaves A and C, in either order, and moves B out.
            auto moved = std::ranges::partition(fOpen, [&](auto& entry) { return !match(entry); });
            std::ranges::move(moved, std::back_inserter(closing));
            fOpen.erase(moved.begin(), moved.end());
        }
    }

private:
    std::mutex fLock;
    WaveInDriver* fDriver = nullptr;
    std::vector<DeviceEntry> fOpen;
};

DeviceTable& Devices() {
    static DeviceTable table;
    return table;
}

// The block size must agree with the other fields: 16-bit stereo needs 2 * (16 / 8) = 4 bytes.
// Requiring at least one channel also rules out a block of zero bytes.
bool FormatSupported(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) && format.nChannels > 0 &&
           format.nSamplesPerSec > 0 &&
           format.nBlockAlign == format.nChannels * (format.wBitsPerSample / 8);
}

bool HeaderUsable(const WAVEHDR* header, unsigned headerSize) {
    return header && headerSize >= sizeof(WAVEHDR);
}

} // namespace

// Affects later opens only; devices already open stay listed under the driver that opened them.
void SetWaveInDriver(WaveInDriver* driver) {
    Devices().SetDriver(driver);
}

// Unlike waveInClose, this does not ask the device's Close() first, so no device can refuse.
// Devices from the default driver are listed under that driver, whether the sound server or ALSA
// took them.
void CloseWaveInDevicesOf(const WaveInDriver* driver) {
    Devices().Close([driver](const DeviceEntry& entry) { return entry.Driver == driver; });
}

// The handle is cleared before the other checks, so every later failure leaves it null. The last
// two arguments are ignored.
MMRESULT waveInOpen(HWAVEIN* handle, unsigned deviceId, const WAVEFORMATEX* format,
                    TWinControl* callback, std::uintptr_t, unsigned) {
    if (!handle)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    if (deviceId != WAVE_MAPPER && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    if (!format)
        return MMSYSERR_INVALPARAM;
    if (!FormatSupported(*format))
        return WAVERR_BADFORMAT;
    WaveInDriver& driver = Devices().Driver();
    std::unique_ptr<WaveInDevice> device;
    const MMRESULT result = driver.Open(*format, callback, device);
    if (result != MMSYSERR_NOERROR)
        return result;
    *handle = device.get();
    // The handle was read from device just above because this move empties it. The driver is kept
    // for CloseWaveInDevicesOf.
    Devices().Add(std::move(device), &driver);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, unsigned headerSize) {
    WaveInDevice* device = Devices().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    return HeaderUsable(header, headerSize) ? device->Prepare(header) : MMSYSERR_INVALPARAM;
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, unsigned headerSize) {
    WaveInDevice* device = Devices().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    return HeaderUsable(header, headerSize) ? device->Unprepare(header) : MMSYSERR_INVALPARAM;
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, unsigned headerSize) {
    WaveInDevice* device = Devices().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    return HeaderUsable(header, headerSize) ? device->AddBuffer(header) : MMSYSERR_INVALPARAM;
}

MMRESULT waveInStart(HWAVEIN handle) {
    WaveInDevice* device = Devices().Find(handle);
    return device ? device->Start() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInReset(HWAVEIN handle) {
    WaveInDevice* device = Devices().Find(handle);
    return device ? device->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInClose(HWAVEIN handle) {
    WaveInDevice* device = Devices().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // Any nonzero result is a refusal: the device stays listed and its handle remains valid.
    if (const MMRESULT refused = device->Close())
        return refused;
    Devices().Close([handle](const DeviceEntry& entry) { return entry.Device.get() == handle; });
    return MMSYSERR_NOERROR;
}

// An unlisted handle gives 0, the same as no loss, so the count has to be read before waveInClose.
std::uint64_t waveInLostFrames(HWAVEIN handle) {
    WaveInDevice* device = Devices().Find(handle);
    return device ? device->LostFrames() : 0;
}

} // namespace platform
