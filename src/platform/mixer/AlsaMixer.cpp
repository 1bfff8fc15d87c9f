// How the simple mixer of the control device maps onto mixer lines.
//
// - Mixer device 0 is the driver's control device ("default"); there is one device when it opens
//   and loads as a simple mixer, none otherwise.
// - Destination 0 is playback (MIXERLINE_COMPONENTTYPE_DST_SPEAKERS), destination 1 recording
//   (DST_WAVEIN). A destination exists only when it has an element of its own or a source line;
//   when only recording has something, destination 0 cannot be read, so recording keeps number 1.
// - Playback's own element is the output element (SimpleMixer.h): the element the output volume
//   moves, so the line volumes written through this mixer never change what the user set there.
//   Recording's own element is "Capture". An own element gives its destination a volume and a
//   mute control.
// - Source lines of a destination: every other element with a volume or a switch on that side
//   (playback volume or switch: destination 0; capture volume or switch: destination 1), in the
//   simple mixer's element order; on the playback side, never an element that IsAlsaOutputName
//   calls an output (headphone, speaker, front, surround, ...), which controls what plays rather
//   than feeding it. Line name = element name as ALSA shows it; component type from the name
//   (AlsaComponentType); 1 channel for a mono element, else 2 (a surround element shows as
//   stereo: channel 1 is its left side, channel 2 its right, SimpleMixer.h).
// - Controls of a line: MIXERCONTROL_CONTROLTYPE_VOLUME for the side's volume, converted by
//   SimpleMixer's rule between the element's range and 0-65535; MIXERCONTROL_CONTROLTYPE_MUTE for
//   the side's switch (switch off = mute 1). A joined volume or switch is uniform. A capture switch
//   that belongs to an exclusive group is no mute control: it is the line's item in the selection
//   list.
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

#include "platform/mixer/SimpleMixer.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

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

class AlsaMixerDevice final : public MixerDevice {
public:
    AlsaMixerDevice(SimpleMixerSession session, const SimpleMixerSession::Lease& lease);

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
    SimpleMixerSession::Lease Hold() const;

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

    SimpleMixerSession fSession;
    snd_mixer_t* fMixer;    // as leased when the device was made; used only while held
    std::uint64_t fOpening; // which opening of the kept mixer that was
    std::array<std::optional<Line>, 2> fDestinations;
    std::array<std::vector<Line>, 2> fSources;
    std::vector<Control> fControls; // indexed by control id
};

AlsaMixerDevice::AlsaMixerDevice(SimpleMixerSession session, const SimpleMixerSession::Lease& lease)
    : fSession(std::move(session)), fMixer(lease.Mixer()), fOpening(lease.Opening()) {
    const std::vector<snd_mixer_elem_t*> elems = Elements();
    snd_mixer_elem_t* output = OutputElement(fMixer);
    snd_mixer_elem_t* capture = nullptr;
    for (snd_mixer_elem_t* elem : elems)
        if (!capture && std::string_view(snd_mixer_selem_get_name(elem)) == "Capture" &&
            HasSide(elem, Capture))
            capture = elem;

    // The output and the card's other outputs are controls of what plays, not lines feeding it.
    for (snd_mixer_elem_t* elem : elems) {
        if (elem != output && HasSide(elem, Playback) &&
            !IsAlsaOutputName(snd_mixer_selem_get_name(elem)))
            AddSource(Playback, elem);
        if (elem != capture && HasSide(elem, Capture))
            AddSource(Capture, elem);
    }
    AddDestination(Playback, output);
    AddDestination(Capture, capture);
}

std::vector<snd_mixer_elem_t*> AlsaMixerDevice::Elements() {
    std::vector<snd_mixer_elem_t*> elems;
    for (snd_mixer_elem_t* elem = snd_mixer_first_elem(fMixer); elem;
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
    std::vector<Line>& sources = fSources[side.destination];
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

    record.cConnections = static_cast<std::uint32_t>(fSources[side.destination].size());
    record.cControls = static_cast<std::uint32_t>(line.controls.size());
    if (elem || record.cConnections > 0 || record.cControls > 0)
        fDestinations[side.destination] = std::move(line);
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
    control.record.dwControlID = static_cast<std::uint32_t>(fControls.size());
    control.channels = ControlChannels(line.record, control.record);
    line.controls.push_back(control.record.dwControlID);
    fControls.push_back(std::move(control));
}

// The recording destination's selection list: the exclusive capture group when there is one,
// else the first enumerated capture element.
void AlsaMixerDevice::AddSelection(Line& destination) {
    std::vector<std::size_t> groupSources;
    for (std::size_t s = 0; s < fSources[Capture.destination].size(); ++s) {
        const Line& line = fSources[Capture.destination][s];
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
        const Line& line = fSources[Capture.destination][s];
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
    std::vector<Line>& sources = fSources[Capture.destination];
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
    return fDestinations[1] ? 2 : fDestinations[0] ? 1 : 0;
}

bool AlsaMixerDevice::GetDestinationLine(std::uint32_t destination, MIXERLINE& line) {
    if (destination >= fDestinations.size() || !fDestinations[destination])
        return false;
    line = fDestinations[destination]->record;
    return true;
}

bool AlsaMixerDevice::GetSourceLine(std::uint32_t destination, std::uint32_t source,
                                    MIXERLINE& line) {
    if (destination >= fSources.size() || source >= fSources[destination].size())
        return false;
    line = fSources[destination][source].record;
    return true;
}

bool AlsaMixerDevice::GetLineControls(const MIXERLINE& line, std::vector<MIXERCONTROL>& controls) {
    const Line* found = FindLine(line.dwLineID);
    if (!found)
        return false;
    controls.clear();
    for (std::uint32_t id : found->controls)
        controls.push_back(fControls[id].record);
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
    const SimpleMixerSession::Lease held = Hold();
    if (!found || !held || snd_mixer_handle_events(fMixer) < 0)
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
    const SimpleMixerSession::Lease held = Hold();
    if (!found || !held ||
        values.size() != found->channels * std::max<std::size_t>(1, found->texts.size()))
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
    std::uint16_t left = 0, right = 0;
    if (!ReadVolumePair(*control.side, elem, left, right))
        return false;
    values.assign({left, right});
    values.resize(control.channels);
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

// Channel 1 is the left side, channel 2 the right (SimpleMixer.h); one channel stands for both.
bool AlsaMixerDevice::WriteVolume(const Control& control, snd_mixer_elem_t* elem,
                                  const std::vector<std::int32_t>& values) {
    auto level = [](std::int32_t value) {
        return static_cast<std::uint16_t>(std::clamp<std::int32_t>(value, 0, MixerMax));
    };
    return WriteVolumePair(*control.side, elem, level(values.front()), level(values.back()));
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
    if (destination >= fDestinations.size())
        return nullptr;
    if (source == DestinationSource)
        return fDestinations[destination] ? &*fDestinations[destination] : nullptr;
    return source < fSources[destination].size() ? &fSources[destination][source] : nullptr;
}

AlsaMixerDevice::Control* AlsaMixerDevice::FindControl(const MIXERCONTROL& control) {
    return control.dwControlID < fControls.size() ? &fControls[control.dwControlID] : nullptr;
}

snd_mixer_elem_t* AlsaMixerDevice::Elem(const ElemId& id) {
    snd_mixer_selem_id_t* selem;
    snd_mixer_selem_id_alloca(&selem);
    snd_mixer_selem_id_set_name(selem, id.name.c_str());
    snd_mixer_selem_id_set_index(selem, id.index);
    return snd_mixer_find_selem(fMixer, selem);
}

// The kept mixer for one call, refused once it has been opened again since the device was made.
SimpleMixerSession::Lease AlsaMixerDevice::Hold() const {
    SimpleMixerSession::Lease lease = fSession.TryLease();
    return lease && lease.Opening() == fOpening ? std::move(lease) : SimpleMixerSession::Lease();
}

} // namespace

AlsaMixerDriver::AlsaMixerDriver() : fSession(DefaultSimpleMixer()) {}

AlsaMixerDriver::AlsaMixerDriver(std::string device) : fSession(std::move(device)) {}

std::uint32_t AlsaMixerDriver::DeviceCount() {
    fJustReread = fSession.Refresh();
    return fJustReread ? 1 : 0;
}

// A mixer component counts the devices and opens device 0 at once: one re-read serves both.
std::unique_ptr<MixerDevice> AlsaMixerDriver::Open(std::uint32_t deviceId) {
    const bool reread = std::exchange(fJustReread, false) || fSession.Refresh();
    if (deviceId != 0 || !reread)
        return nullptr;
    const SimpleMixerSession::Lease lease = fSession.TryLease();
    if (!lease)
        return nullptr;
    return std::make_unique<AlsaMixerDevice>(fSession, lease);
}

namespace {

// The first word of `name` (words split at blanks, case ignored) that `table` knows, as its value.
template <typename Value, std::size_t N>
std::optional<Value> FirstKnownWord(std::string_view name,
                                    const std::pair<std::string_view, Value> (&table)[N]) {
    auto sameWord = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
    };
    std::size_t start = 0;
    while (start < name.size()) {
        const std::size_t end = std::min(name.find(' ', start), name.size());
        const std::string_view word = name.substr(start, end - start);
        for (const auto& [known, value] : table)
            if (sameWord(word, known))
                return value;
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace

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
    return FirstKnownWord(name, Kinds).value_or(MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED);
}

bool IsAlsaOutputName(std::string_view name) {
    // "Line Out" is an output although "Line" names a source; "Front Mic" a source although
    // "Front" names an output.
    static constexpr std::pair<std::string_view, bool> Outs[] = {{"out", true}, {"output", true}};
    static constexpr std::pair<std::string_view, bool> Outputs[] = {
        {"master", true},   {"headphone", true}, {"headphones", true}, {"speaker", true},
        {"speakers", true}, {"front", true},     {"surround", true},   {"center", true},
        {"centre", true},   {"lfe", true},       {"side", true},       {"rear", true},
        {"iec958", true},   {"hdmi", true},      {"spdif", true},
    };
    if (FirstKnownWord(name, Outs))
        return true;
    if (AlsaComponentType(name) != MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED)
        return false;
    return FirstKnownWord(name, Outputs).has_value();
}

} // namespace platform
