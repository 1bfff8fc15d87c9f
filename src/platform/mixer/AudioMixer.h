// platform/mixer, the sound card's mixer and output volume. AudioMixer, MixerLists: the mixer
// component and its lists; Mixer: its records and replaceable driver; AlsaMixer: the ALSA driver;
// SimpleMixer: opening ALSA's simple mixer and its volume scale, shared with WaveOut: the output
// volume; SimpleMixerSession: the simple mixer kept open for both; BoundedCall: a call that may
// wait on the sound server, bounded; TickCount: the clock.
//
// TAudioMixer: the mixer component. Created with an owner, it asks the installed mixer driver how
// many devices there are, opens device 0 when there is one and builds its destination list; the
// device stays open until the component is destroyed. No device, or a device 0 that cannot be
// opened, gives an empty list and MixerId -1. The component reports no errors: lines that cannot
// be read are left out, controls that cannot be read are passed over, failed writes do nothing.
//
// Line volume rules: a line's volume is its first volume control and its mute value its first mute
// control (neither a multiple-item control); a control is read with one channel when it is uniform
// or its line mono. A source line without a mute control is muted through its destination's
// selection list: 1 selects the line, 0 deselects it. Volumes are raw control values.
#pragma once

#include "platform/mixer/Mixer.h"
#include "platform/mixer/MixerLists.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class TAudioMixer : public QObject {
    Q_OBJECT

public:
    explicit TAudioMixer(QObject* owner);
    ~TAudioMixer() override;

    // Mixer devices the driver reported when the component was created.
    int DeviceCount() const { return fDeviceCount; }
    // The open device, -1 when none is open.
    int MixerId() const { return fMixerId; }
    const TMixerDestinations& Destinations() const { return fDestinations; }

    // Reads connection `connection` of destination `destination`. left/right: the first readable
    // volume control's channels (right = left when read with one channel), -1 without one; mute: 1
    // or 0 from the first readable mute control, else from the first list control of the
    // destination that lists the line, else -1. False (outputs as without controls) when the line
    // does not exist.
    bool ReadLineVolume(int destination, int connection, int& left, int& right, int& mute,
                        bool& stereo, bool& volumeUnavailable, bool& muteUnavailable,
                        bool& muteIsSelection);
    // left -1 leaves the volume alone, right -1 means right = left, mute -1 leaves mute and
    // selection alone. A uniform volume control gets left only; the mute control gets mute on
    // every channel; without one, the destination's first MUX or MIXER control gets the line's
    // item set to mute (a MUX after clearing every item), unless it does not list the line. False
    // when the line does not exist.
    bool WriteLineVolume(int destination, int connection, int left, int right, int mute);

private:
    std::optional<std::vector<std::int32_t>> ReadDetails(const MIXERLINE& line,
                                                         const MIXERCONTROL& control);
    std::optional<std::vector<std::int32_t>>
    FirstReadable(const MIXERLINE& line, const TMixerControls& controls, std::uint32_t type);
    int ListItemOf(const MIXERCONTROL& list, std::uint32_t lineId);
    std::optional<int> ReadSelection(const TMixerDestination& destination, std::uint32_t lineId);
    void WriteVolume(const MIXERLINE& line, const TMixerControls& controls, int left, int right);
    void WriteMute(const MIXERLINE& line, const MIXERCONTROL& control, int mute);
    void WriteSelection(const TMixerDestination& destination, std::uint32_t lineId, int mute);

    int fDeviceCount = 0;
    int fMixerId = -1;
    std::unique_ptr<MixerDevice> fDevice;
    TMixerDestinations fDestinations;
};

} // namespace platform
