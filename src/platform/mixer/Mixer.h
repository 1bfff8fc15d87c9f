// The mixer layer under the mixer component, in the shape of the Windows multimedia mixer: a device
// has destination lines, each destination has source lines, and every line has controls (volume,
// mute, selection lists) whose values ("details") are read and written as whole arrays. The
// records and constants carry the Windows names and values. A replaceable driver opens devices:
// the ALSA simple-mixer driver serves by default, tests install an in-memory one.
//
// Details layout, kept by every driver: a control has ControlChannels(line, control) channels and
// max(1, cMultipleItems) items; its values are channel-major (all items of channel 0 first). A
// list control's item texts carry, in dwParam1, the dwLineID of the line each item stands for.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

constexpr int MIXER_LONG_NAME_CHARS = 64;

// Line component types: destinations.
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_UNDEFINED = 0x0000;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 0x0004;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 0x0007;
// Line component types: sources.
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x1004;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE = 0x1006;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER = 0x1007;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY = 0x1009;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A;

// Control types and classes.
constexpr std::uint32_t MIXERCONTROL_CT_CLASS_MASK = 0xF0000000;
constexpr std::uint32_t MIXERCONTROL_CT_CLASS_LIST = 0x70000000;
constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;

// Control flags.
constexpr std::uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 1;
constexpr std::uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 2;

struct MIXERLINE {
    std::uint32_t dwDestination;
    std::uint32_t dwSource;
    std::uint32_t dwLineID;
    std::uint32_t dwComponentType;
    std::uint32_t cChannels;
    std::uint32_t cConnections;
    std::uint32_t cControls;
    char szName[MIXER_LONG_NAME_CHARS]; // zero-terminated unless all 64 characters are used
};

struct MIXERCONTROL {
    std::uint32_t dwControlID;
    std::uint32_t dwControlType;
    std::uint32_t fdwControl;
    std::uint32_t cMultipleItems;
    std::int32_t lMinimum;
    std::int32_t lMaximum;
    char szName[MIXER_LONG_NAME_CHARS];
};

struct MIXERCONTROLDETAILS_LISTTEXT {
    std::uint32_t dwParam1; // the dwLineID of the line the item stands for
    std::uint32_t dwParam2;
    char szName[MIXER_LONG_NAME_CHARS];
};

// How many channels a control's details have: one when it is uniform or its line is mono.
std::uint32_t ControlChannels(const MIXERLINE& line, const MIXERCONTROL& control);
// Copies a name into a record's 64-character field: zero-padded, cut at 64 characters.
void SetMixerName(char (&field)[MIXER_LONG_NAME_CHARS], const char* name);

// One open mixer device; closed when destroyed. Every call reports failure by returning false.
class MixerDevice {
public:
    virtual ~MixerDevice() = default;
    virtual std::uint32_t DestinationCount() = 0;
    virtual bool GetDestinationLine(std::uint32_t destination, MIXERLINE& line) = 0;
    virtual bool GetSourceLine(std::uint32_t destination, std::uint32_t source,
                               MIXERLINE& line) = 0;
    virtual bool GetLineControls(const MIXERLINE& line, std::vector<MIXERCONTROL>& controls) = 0;
    virtual bool GetControlDetails(const MIXERCONTROL& control,
                                   std::vector<std::int32_t>& values) = 0;
    virtual bool GetControlListText(const MIXERCONTROL& control,
                                    std::vector<MIXERCONTROLDETAILS_LISTTEXT>& items) = 0;
    virtual bool SetControlDetails(const MIXERCONTROL& control,
                                   const std::vector<std::int32_t>& values) = 0;
};

class MixerDriver {
public:
    virtual ~MixerDriver() = default;
    virtual std::uint32_t DeviceCount() = 0;
    // The open device, or nullptr when it cannot be opened.
    virtual std::unique_ptr<MixerDevice> Open(std::uint32_t deviceId) = 0;
};

// Mixer components use this driver from now on; nullptr puts the ALSA driver back.
void SetMixerDriver(MixerDriver* driver);
MixerDriver& CurrentMixerDriver();

} // namespace platform
