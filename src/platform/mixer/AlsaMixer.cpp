// How the simple mixer of the control device maps onto mixer lines.
//
// - Mixer device 0 is the driver's control device ("default"); there is one device when it opens
//   and loads as a simple mixer, none otherwise.
// - Destination 0 is playback (MIXERLINE_COMPONENTTYPE_DST_SPEAKERS), destination 1 recording
//   (DST_WAVEIN). A destination exists only when it has an element of its own or a source line;
//   when only recording has something, destination 0 cannot be read, so recording keeps number 1.
// - Playback's own element is "Master", else "PCM": the element the output volume moves, so the
//   line volumes written through this mixer never change what the user set there. Recording's own
//   element is "Capture". An own element gives its destination a volume and a mute control.
// - Source lines of a destination: every other element with a volume or a switch on that side
//   (playback volume or switch: destination 0; capture volume or switch: destination 1), in the
//   simple mixer's element order. Line name = element name as ALSA shows it; component type from
//   the name (AlsaComponentType); 1 channel for a mono element, else 2 (a surround element shows
//   as stereo: channel 1 is its first channel, channel 2 stands for all the others).
// - Controls of a line: MIXERCONTROL_CONTROLTYPE_VOLUME for the side's volume, mapped linearly
//   between the element's range and 0-65535; MIXERCONTROL_CONTROLTYPE_MUTE for the side's switch
//   (switch off = mute 1). A joined volume or switch is uniform. A capture switch that belongs to
//   an exclusive group is no mute control: it is the line's item in the selection list.
// - The recording side's selection list, a uniform MIXERCONTROL_CONTROLTYPE_MUX on destination 1:
//   the exclusive capture-switch group (what the simple mixer makes of a "Capture Source"
//   control: one element per item), whose items are the group's source lines; otherwise the first
//   enumerated capture element (such as "Input Source"), whose items are matched to source lines
//   by name, an item that names none becoming a source line of its own without controls. Each
//   item's dwParam1 is its line's dwLineID. Writing the list: a group's cleared items have their
//   capture switch turned off (an enumeration item without a switch of its own cannot be turned
//   off), then its set items turned on; an enumeration is set to its first set item and stays as
//   it is when none is set, since it always has one item chosen.
// - Inactive elements are read and written like active ones.
// - Controls belonging to one hardware control (the items of "Capture Source") change together;
//   pending events are handled before every read, so a read after a write sees both.
#include "platform/mixer/AlsaMixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace platform {

namespace {

struct MixerCloser {
    void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerCloser>;

MixerHandle OpenSimpleMixer(const std::string& device) {
    snd_mixer_t* raw = nullptr;
    if (snd_mixer_open(&raw, 0) < 0)
        return nullptr;
    MixerHandle mixer(raw);
    if (snd_mixer_attach(raw, device.c_str()) < 0 ||
        snd_mixer_selem_register(raw, nullptr, nullptr) < 0 || snd_mixer_load(raw) < 0)
        return nullptr;
    return mixer;
}

// The simple-mixer calls of one side (playback or capture).
struct SideCalls {
    std::uint32_t destination;
    int (*hasVolume)(snd_mixer_elem_t*);
    int (*hasSwitch)(snd_mixer_elem_t*);
    int (*isMono)(snd_mixer_elem_t*);
    int (*volumeJoined)(snd_mixer_elem_t*);
    int (*switchJoined)(snd_mixer_elem_t*);
    int (*hasChannel)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t);
    int (*volumeRange)(snd_mixer_elem_t*, long*, long*);
    int (*getVolume)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, long*);
    int (*setVolume)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, long);
    int (*getSwitch)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, int*);
    int (*setSwitch)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, int);
};

constexpr SideCalls Playback{0,
                             snd_mixer_selem_has_playback_volume,
                             snd_mixer_selem_has_playback_switch,
                             snd_mixer_selem_is_playback_mono,
                             snd_mixer_selem_has_playback_volume_joined,
                             snd_mixer_selem_has_playback_switch_joined,
                             snd_mixer_selem_has_playback_channel,
                             snd_mixer_selem_get_playback_volume_range,
                             snd_mixer_selem_get_playback_volume,
                             snd_mixer_selem_set_playback_volume,
                             snd_mixer_selem_get_playback_switch,
                             snd_mixer_selem_set_playback_switch};

constexpr SideCalls Capture{1,
                            snd_mixer_selem_has_capture_volume,
                            snd_mixer_selem_has_capture_switch,
                            snd_mixer_selem_is_capture_mono,
                            snd_mixer_selem_has_capture_volume_joined,
                            snd_mixer_selem_has_capture_switch_joined,
                            snd_mixer_selem_has_capture_channel,
                            snd_mixer_selem_get_capture_volume_range,
                            snd_mixer_selem_get_capture_volume,
                            snd_mixer_selem_set_capture_volume,
                            snd_mixer_selem_get_capture_switch,
                            snd_mixer_selem_set_capture_switch};

constexpr std::uint32_t DestinationSource = 0xFFFF;
constexpr long MixerMax = 65535;

std::uint32_t LineId(std::uint32_t destination, std::uint32_t source) {
    return destination << 16 | source;
}

bool HasSide(snd_mixer_elem_t* elem, const SideCalls& side) {
    return side.hasVolume(elem) || side.hasSwitch(elem);
}

bool IsSelectionItem(snd_mixer_elem_t* elem, const SideCalls& side) {
    return &side == &Capture && snd_mixer_selem_has_capture_switch_exclusive(elem);
}

long ToElement(std::int32_t value, long min, long max) {
    const long long v = std::clamp<std::int32_t>(value, 0, MixerMax);
    return min + static_cast<long>((v * (max - min) + MixerMax / 2) / MixerMax);
}

std::int32_t FromElement(long value, long min, long max) {
    if (max <= min)
        return 0;
    const long long v = std::clamp(value, min, max) - min;
    return static_cast<std::int32_t>((v * MixerMax + (max - min) / 2) / (max - min));
}

class AlsaMixerDevice final : public MixerDevice {
public:
    explicit AlsaMixerDevice(MixerHandle mixer);

    std::uint32_t DestinationCount() override;
    bool GetDestinationLine(std::uint32_t destination, MIXERLINE& line) override;
    bool GetSourceLine(std::uint32_t destination, std::uint32_t source, MIXERLINE& line) override;
    bool GetLineControls(const MIXERLINE& line, std::vector<MIXERCONTROL>& controls) override;
    bool GetControlDetails(const MIXERCONTROL& control, std::vector<std::int32_t>& values) override;
    bool GetControlListText(const MIXERCONTROL& control,
                            std::vector<MIXERCONTROLDETAILS_LISTTEXT>& items) override;
    bool SetControlDetails(const MIXERCONTROL& control,
                           const std::vector<std::int32_t>& values) override;

private:
    enum class Kind { Volume, Mute, Group, Enumeration };
    // Elements are looked up by name and index at each use: the simple mixer may replace them
    // while it handles events.
    struct ElemId {
        std::string name;
        unsigned index = 0;
    };
    struct Line {
        MIXERLINE record{};
        std::optional<ElemId> elem;          // none for a line that only a selection item names
        std::vector<std::uint32_t> controls; // control ids
    };
    struct Control {
        MIXERCONTROL record{};
        Kind kind;
        const SideCalls* side;
        ElemId elem;
        std::uint32_t channels;
        std::vector<ElemId> items; // a group's elements
        std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts;
    };

    void AddSource(const SideCalls& side, snd_mixer_elem_t* elem);
    Line& NewSource(const SideCalls& side, const char* name, std::uint32_t channels);
    void AddDestination(const SideCalls& side, snd_mixer_elem_t* elem);
    void AddElementControls(Line& line, const SideCalls& side, snd_mixer_elem_t* elem);
    void AddControl(Line& line, Control control);
    void AddSelection(Line& destination);
    void AddGroupSelection(Line& destination, const std::vector<std::size_t>& sources);
    void AddEnumerationSelection(Line& destination, snd_mixer_elem_t* elem);
    Line* FindLine(std::uint32_t lineId);
    Control* FindControl(const MIXERCONTROL& control);
    snd_mixer_elem_t* Elem(const ElemId& id);
    std::vector<snd_mixer_elem_t*> Elements();

    bool ReadVolume(const Control& control, snd_mixer_elem_t* elem,
                    std::vector<std::int32_t>& values);
    bool ReadMute(const Control& control, snd_mixer_elem_t* elem,
                  std::vector<std::int32_t>& values);
    bool ReadGroup(const Control& control, std::vector<std::int32_t>& values);
    bool ReadEnumeration(const Control& control, snd_mixer_elem_t* elem,
                         std::vector<std::int32_t>& values);
    bool WriteVolume(const Control& control, snd_mixer_elem_t* elem,
                     const std::vector<std::int32_t>& values);
    bool WriteMute(const Control& control, snd_mixer_elem_t* elem,
                   const std::vector<std::int32_t>& values);
    bool WriteGroup(const Control& control, const std::vector<std::int32_t>& values);
    bool WriteEnumeration(snd_mixer_elem_t* elem, const std::vector<std::int32_t>& values);

    MixerHandle FMixer;
    std::array<std::optional<Line>, 2> FDestinations;
    std::array<std::vector<Line>, 2> FSources;
    std::vector<Control> FControls; // indexed by control id
};

AlsaMixerDevice::AlsaMixerDevice(MixerHandle mixer) : FMixer(std::move(mixer)) {
    const std::vector<snd_mixer_elem_t*> elems = Elements();
    auto named = [&](const char* name, const SideCalls& side) -> snd_mixer_elem_t* {
        for (snd_mixer_elem_t* elem : elems)
            if (std::string_view(snd_mixer_selem_get_name(elem)) == name && HasSide(elem, side))
                return elem;
        return nullptr;
    };
    snd_mixer_elem_t* master = named("Master", Playback);
    if (!master)
        master = named("PCM", Playback);
    snd_mixer_elem_t* capture = named("Capture", Capture);

    for (snd_mixer_elem_t* elem : elems) {
        if (elem != master && HasSide(elem, Playback))
            AddSource(Playback, elem);
        if (elem != capture && HasSide(elem, Capture))
            AddSource(Capture, elem);
    }
    AddDestination(Playback, master);
    AddDestination(Capture, capture);
}

std::vector<snd_mixer_elem_t*> AlsaMixerDevice::Elements() {
    std::vector<snd_mixer_elem_t*> elems;
    for (snd_mixer_elem_t* elem = snd_mixer_first_elem(FMixer.get()); elem;
         elem = snd_mixer_elem_next(elem))
        elems.push_back(elem);
    return elems;
}

void AlsaMixerDevice::AddSource(const SideCalls& side, snd_mixer_elem_t* elem) {
    const char* name = snd_mixer_selem_get_name(elem);
    Line& line = NewSource(side, name, side.isMono(elem) ? 1 : 2);
    line.elem = ElemId{name, snd_mixer_selem_get_index(elem)};
    AddElementControls(line, side, elem);
}

AlsaMixerDevice::Line& AlsaMixerDevice::NewSource(const SideCalls& side, const char* name,
                                                  std::uint32_t channels) {
    std::vector<Line>& sources = FSources[side.destination];
    const auto source = static_cast<std::uint32_t>(sources.size());
    Line& line = sources.emplace_back();
    line.record.dwDestination = side.destination;
    line.record.dwSource = source;
    line.record.dwLineID = LineId(side.destination, source);
    line.record.dwComponentType = AlsaComponentType(name);
    line.record.cChannels = channels;
    SetMixerName(line.record.szName, name);
    return line;
}

void AlsaMixerDevice::AddDestination(const SideCalls& side, snd_mixer_elem_t* elem) {
    Line line;
    MIXERLINE& record = line.record;
    record.dwDestination = side.destination;
    record.dwLineID = LineId(side.destination, DestinationSource);
    record.dwComponentType = &side == &Playback ? MIXERLINE_COMPONENTTYPE_DST_SPEAKERS
                                                : MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    record.cChannels = elem && side.isMono(elem) ? 1 : 2;
    const char* name = &side == &Playback ? "Playback" : "Capture";
    SetMixerName(record.szName, elem ? snd_mixer_selem_get_name(elem) : name);
    if (elem)
        AddElementControls(line, side, elem);
    if (&side == &Capture)
        AddSelection(line);

    record.cConnections = static_cast<std::uint32_t>(FSources[side.destination].size());
    record.cControls = static_cast<std::uint32_t>(line.controls.size());
    if (elem || record.cConnections > 0 || record.cControls > 0)
        FDestinations[side.destination] = std::move(line);
}

void AlsaMixerDevice::AddElementControls(Line& line, const SideCalls& side,
                                         snd_mixer_elem_t* elem) {
    const ElemId id{snd_mixer_selem_get_name(elem), snd_mixer_selem_get_index(elem)};
    const std::string& name = id.name;
    if (side.hasVolume(elem)) {
        Control volume{{}, Kind::Volume, &side, id, 0, {}, {}};
        volume.record.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
        volume.record.fdwControl = side.volumeJoined(elem) ? MIXERCONTROL_CONTROLF_UNIFORM : 0;
        volume.record.lMaximum = MixerMax;
        SetMixerName(volume.record.szName, (name + " Volume").c_str());
        AddControl(line, std::move(volume));
    }
    if (side.hasSwitch(elem) && !IsSelectionItem(elem, side)) {
        Control mute{{}, Kind::Mute, &side, id, 0, {}, {}};
        mute.record.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
        mute.record.fdwControl = side.switchJoined(elem) ? MIXERCONTROL_CONTROLF_UNIFORM : 0;
        mute.record.lMaximum = 1;
        SetMixerName(mute.record.szName, (name + " Mute").c_str());
        AddControl(line, std::move(mute));
    }
    line.record.cControls = static_cast<std::uint32_t>(line.controls.size());
}

void AlsaMixerDevice::AddControl(Line& line, Control control) {
    control.record.dwControlID = static_cast<std::uint32_t>(FControls.size());
    control.channels = ControlChannels(line.record, control.record);
    line.controls.push_back(control.record.dwControlID);
    FControls.push_back(std::move(control));
}

// The recording destination's selection list: the exclusive capture group when there is one,
// else the first enumerated capture element.
void AlsaMixerDevice::AddSelection(Line& destination) {
    std::vector<std::size_t> groupSources;
    for (std::size_t s = 0; s < FSources[Capture.destination].size(); ++s) {
        const Line& line = FSources[Capture.destination][s];
        snd_mixer_elem_t* elem = line.elem ? Elem(*line.elem) : nullptr;
        if (elem && IsSelectionItem(elem, Capture))
            groupSources.push_back(s);
    }
    if (!groupSources.empty())
        return AddGroupSelection(destination, groupSources);
    for (snd_mixer_elem_t* elem : Elements())
        if (snd_mixer_selem_is_enum_capture(elem))
            return AddEnumerationSelection(destination, elem);
}

void AlsaMixerDevice::AddGroupSelection(Line& destination,
                                        const std::vector<std::size_t>& sources) {
    Control group{{}, Kind::Group, &Capture, {}, 0, {}, {}};
    for (std::size_t s : sources) {
        const Line& line = FSources[Capture.destination][s];
        group.items.push_back(*line.elem);
        MIXERCONTROLDETAILS_LISTTEXT text{};
        text.dwParam1 = line.record.dwLineID;
        SetMixerName(text.szName, line.elem->name.c_str());
        group.texts.push_back(text);
    }
    group.record.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
    group.record.fdwControl = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
    group.record.cMultipleItems = static_cast<std::uint32_t>(sources.size());
    group.record.lMaximum = 1;
    SetMixerName(group.record.szName, "Capture Source");
    AddControl(destination, std::move(group));
}

void AlsaMixerDevice::AddEnumerationSelection(Line& destination, snd_mixer_elem_t* elem) {
    Control list{{}, Kind::Enumeration, &Capture, {}, 0, {}, {}};
    list.elem = {snd_mixer_selem_get_name(elem), snd_mixer_selem_get_index(elem)};
    const int count = std::max(0, snd_mixer_selem_get_enum_items(elem));
    for (int item = 0; item < count; ++item) {
        MIXERCONTROLDETAILS_LISTTEXT text{};
        if (snd_mixer_selem_get_enum_item_name(elem, static_cast<unsigned>(item),
                                               sizeof text.szName - 1, text.szName) < 0)
            return; // an enumeration without readable items offers no selection
        list.texts.push_back(text);
    }
    std::vector<Line>& sources = FSources[Capture.destination];
    for (MIXERCONTROLDETAILS_LISTTEXT& text : list.texts) {
        const auto named = std::find_if(sources.begin(), sources.end(), [&](const Line& line) {
            return strncasecmp(line.record.szName, text.szName, MIXER_LONG_NAME_CHARS) == 0;
        });
        const Line& line = named != sources.end() ? *named : NewSource(Capture, text.szName, 1);
        text.dwParam1 = line.record.dwLineID;
    }
    list.record.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
    list.record.fdwControl = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
    list.record.cMultipleItems = static_cast<std::uint32_t>(list.texts.size());
    list.record.lMaximum = 1;
    SetMixerName(list.record.szName, list.elem.name.c_str());
    AddControl(destination, std::move(list));
}

std::uint32_t AlsaMixerDevice::DestinationCount() {
    return FDestinations[1] ? 2 : FDestinations[0] ? 1 : 0;
}

bool AlsaMixerDevice::GetDestinationLine(std::uint32_t destination, MIXERLINE& line) {
    if (destination >= FDestinations.size() || !FDestinations[destination])
        return false;
    line = FDestinations[destination]->record;
    return true;
}

bool AlsaMixerDevice::GetSourceLine(std::uint32_t destination, std::uint32_t source,
                                    MIXERLINE& line) {
    if (destination >= FSources.size() || source >= FSources[destination].size())
        return false;
    line = FSources[destination][source].record;
    return true;
}

bool AlsaMixerDevice::GetLineControls(const MIXERLINE& line, std::vector<MIXERCONTROL>& controls) {
    const Line* found = FindLine(line.dwLineID);
    if (!found)
        return false;
    controls.clear();
    for (std::uint32_t id : found->controls)
        controls.push_back(FControls[id].record);
    return true;
}

bool AlsaMixerDevice::GetControlListText(const MIXERCONTROL& control,
                                         std::vector<MIXERCONTROLDETAILS_LISTTEXT>& items) {
    const Control* found = FindControl(control);
    if (!found || found->texts.empty())
        return false;
    items = found->texts;
    return true;
}

bool AlsaMixerDevice::GetControlDetails(const MIXERCONTROL& control,
                                        std::vector<std::int32_t>& values) {
    const Control* found = FindControl(control);
    if (!found || snd_mixer_handle_events(FMixer.get()) < 0)
        return false;
    if (found->kind == Kind::Group)
        return ReadGroup(*found, values);
    snd_mixer_elem_t* elem = Elem(found->elem);
    if (!elem)
        return false;
    switch (found->kind) {
    case Kind::Volume:
        return ReadVolume(*found, elem, values);
    case Kind::Mute:
        return ReadMute(*found, elem, values);
    default:
        return ReadEnumeration(*found, elem, values);
    }
}

bool AlsaMixerDevice::SetControlDetails(const MIXERCONTROL& control,
                                        const std::vector<std::int32_t>& values) {
    const Control* found = FindControl(control);
    if (!found || values.size() != found->channels * std::max<std::size_t>(1, found->texts.size()))
        return false;
    if (found->kind == Kind::Group)
        return WriteGroup(*found, values);
    snd_mixer_elem_t* elem = Elem(found->elem);
    if (!elem)
        return false;
    switch (found->kind) {
    case Kind::Volume:
        return WriteVolume(*found, elem, values);
    case Kind::Mute:
        return WriteMute(*found, elem, values);
    default:
        return WriteEnumeration(elem, values);
    }
}

bool AlsaMixerDevice::ReadVolume(const Control& control, snd_mixer_elem_t* elem,
                                 std::vector<std::int32_t>& values) {
    long min = 0, max = 0;
    if (control.side->volumeRange(elem, &min, &max) < 0)
        return false;
    values.assign(control.channels, 0);
    for (std::uint32_t channel = 0; channel < control.channels; ++channel) {
        long value = 0;
        if (control.side->getVolume(elem, static_cast<snd_mixer_selem_channel_id_t>(channel),
                                    &value) < 0)
            return false;
        values[channel] = FromElement(value, min, max);
    }
    return true;
}

bool AlsaMixerDevice::ReadMute(const Control& control, snd_mixer_elem_t* elem,
                               std::vector<std::int32_t>& values) {
    values.assign(control.channels, 0);
    for (std::uint32_t channel = 0; channel < control.channels; ++channel) {
        int on = 0;
        if (control.side->getSwitch(elem, static_cast<snd_mixer_selem_channel_id_t>(channel), &on) <
            0)
            return false;
        values[channel] = on ? 0 : 1;
    }
    return true;
}

bool AlsaMixerDevice::ReadGroup(const Control& control, std::vector<std::int32_t>& values) {
    values.clear();
    for (const ElemId& item : control.items) {
        snd_mixer_elem_t* elem = Elem(item);
        int on = 0;
        if (!elem || snd_mixer_selem_get_capture_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
            return false;
        values.push_back(on ? 1 : 0);
    }
    return true;
}

bool AlsaMixerDevice::ReadEnumeration(const Control& control, snd_mixer_elem_t* elem,
                                      std::vector<std::int32_t>& values) {
    unsigned chosen = 0;
    if (snd_mixer_selem_get_enum_item(elem, SND_MIXER_SCHN_FRONT_LEFT, &chosen) < 0)
        return false;
    values.assign(control.texts.size(), 0);
    if (chosen < values.size())
        values[chosen] = 1;
    return true;
}

// Channel 1 goes to the element's first channel, channel 2 to every other one.
bool AlsaMixerDevice::WriteVolume(const Control& control, snd_mixer_elem_t* elem,
                                  const std::vector<std::int32_t>& values) {
    long min = 0, max = 0;
    if (control.side->volumeRange(elem, &min, &max) < 0)
        return false;
    for (int channel = 0; channel <= SND_MIXER_SCHN_LAST; ++channel) {
        const auto id = static_cast<snd_mixer_selem_channel_id_t>(channel);
        if (!control.side->hasChannel(elem, id))
            continue;
        const std::int32_t value = values[std::min<std::size_t>(channel, values.size() - 1)];
        if (control.side->setVolume(elem, id, ToElement(value, min, max)) < 0)
            return false;
    }
    return true;
}

bool AlsaMixerDevice::WriteMute(const Control& control, snd_mixer_elem_t* elem,
                                const std::vector<std::int32_t>& values) {
    for (int channel = 0; channel <= SND_MIXER_SCHN_LAST; ++channel) {
        const auto id = static_cast<snd_mixer_selem_channel_id_t>(channel);
        if (!control.side->hasChannel(elem, id))
            continue;
        const std::int32_t mute = values[std::min<std::size_t>(channel, values.size() - 1)];
        if (control.side->setSwitch(elem, id, mute ? 0 : 1) < 0)
            return false;
    }
    return true;
}

// Cleared items first, so that the set ones end up chosen.
bool AlsaMixerDevice::WriteGroup(const Control& control, const std::vector<std::int32_t>& values) {
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t item = 0; item < control.items.size(); ++item) {
            if ((values[item] != 0) != (pass == 1))
                continue;
            snd_mixer_elem_t* elem = Elem(control.items[item]);
            if (!elem || snd_mixer_selem_set_capture_switch_all(elem, pass) < 0)
                return false;
        }
    }
    return true;
}

bool AlsaMixerDevice::WriteEnumeration(snd_mixer_elem_t* elem,
                                       const std::vector<std::int32_t>& values) {
    const auto chosen = std::find_if(values.begin(), values.end(), [](auto v) { return v != 0; });
    if (chosen == values.end())
        return true;
    const auto item = static_cast<unsigned>(chosen - values.begin());
    if (snd_mixer_selem_set_enum_item(elem, SND_MIXER_SCHN_FRONT_LEFT, item) < 0)
        return false;
    // The remaining channels of a per-channel enumeration follow; the first one past its end
    // refuses.
    for (int channel = 1; channel <= SND_MIXER_SCHN_LAST; ++channel)
        if (snd_mixer_selem_set_enum_item(elem, static_cast<snd_mixer_selem_channel_id_t>(channel),
                                          item) < 0)
            break;
    return true;
}

AlsaMixerDevice::Line* AlsaMixerDevice::FindLine(std::uint32_t lineId) {
    const std::uint32_t destination = lineId >> 16;
    const std::uint32_t source = lineId & 0xFFFF;
    if (destination >= FDestinations.size())
        return nullptr;
    if (source == DestinationSource)
        return FDestinations[destination] ? &*FDestinations[destination] : nullptr;
    return source < FSources[destination].size() ? &FSources[destination][source] : nullptr;
}

AlsaMixerDevice::Control* AlsaMixerDevice::FindControl(const MIXERCONTROL& control) {
    return control.dwControlID < FControls.size() ? &FControls[control.dwControlID] : nullptr;
}

snd_mixer_elem_t* AlsaMixerDevice::Elem(const ElemId& id) {
    snd_mixer_selem_id_t* selem;
    snd_mixer_selem_id_alloca(&selem);
    snd_mixer_selem_id_set_name(selem, id.name.c_str());
    snd_mixer_selem_id_set_index(selem, id.index);
    return snd_mixer_find_selem(FMixer.get(), selem);
}

} // namespace

AlsaMixerDriver::AlsaMixerDriver(std::string device) : FDevice(std::move(device)) {}

std::uint32_t AlsaMixerDriver::DeviceCount() {
    return OpenSimpleMixer(FDevice) ? 1 : 0;
}

std::unique_ptr<MixerDevice> AlsaMixerDriver::Open(std::uint32_t deviceId) {
    if (deviceId != 0)
        return nullptr;
    MixerHandle mixer = OpenSimpleMixer(FDevice);
    if (!mixer)
        return nullptr;
    return std::make_unique<AlsaMixerDevice>(std::move(mixer));
}

std::uint32_t AlsaComponentType(std::string_view name) {
    static constexpr std::pair<std::string_view, std::uint32_t> Kinds[] = {
        {"mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {"microphone", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {"line", MIXERLINE_COMPONENTTYPE_SRC_LINE},
        {"cd", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC},
        {"aux", MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY},
        {"phone", MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE},
        {"telephone", MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE},
        {"pc", MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER},
        {"beep", MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER},
        {"synth", MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER},
        {"fm", MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER},
        {"midi", MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER},
        {"pcm", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
        {"wave", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
        {"mix", MIXERLINE_COMPONENTTYPE_SRC_ANALOG},
        {"mixer", MIXERLINE_COMPONENTTYPE_SRC_ANALOG},
    };
    auto sameWord = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
    };
    std::size_t start = 0;
    while (start < name.size()) {
        const std::size_t end = std::min(name.find(' ', start), name.size());
        const std::string_view word = name.substr(start, end - start);
        for (const auto& [kind, type] : Kinds)
            if (sameWord(word, kind))
                return type;
        start = end + 1;
    }
    return MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED;
}

} // namespace platform
