/*
 * Plays a mixer from tables in memory. The constructor turns the destinations into flat vectors of
 * lines and controls, then links list items to lines, and only then installs itself. Open hands
 * out Device objects that hold no mixer state of their own: they read and write the vectors
 * through a reference, so all open devices see the same values. Calls for a control's details pass
 * through Usable, where a line's fault takes effect.
 */
#include "MemoryMixer.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

namespace {

constexpr std::uint32_t NoLine = 0xFFFFFFFF;

// Packs the destination into the high 16 bits and the source into the low 16, with 0xFFFF for the
// destination line itself: {1, 2} gives 0x00010002 and {0, -1} gives 0x0000FFFF.
std::uint32_t LineId(MemoryMixer::LineRef ref) {
    const auto source = ref.source < 0 ? 0xFFFFu : static_cast<std::uint32_t>(ref.source);
    return static_cast<std::uint32_t>(ref.destination) << 16 | source;
}

} // namespace

class MemoryMixer::Device : public MixerDevice {
public:
    explicit Device(MemoryMixer& mixer) : fMixer(mixer) { ++fMixer.fOpenDevices; }
    ~Device() override { --fMixer.fOpenDevices; }

    std::uint32_t DestinationCount() override { return fMixer.fDestinationCount; }

    bool GetDestinationLine(std::uint32_t destination, MIXERLINE& line) override {
        return Record({static_cast<int>(destination), -1}, line);
    }

    bool GetSourceLine(std::uint32_t destination, std::uint32_t source, MIXERLINE& line) override {
        return Record({static_cast<int>(destination), static_cast<int>(source)}, line);
    }

    bool GetLineControls(const MIXERLINE& line, std::vector<MIXERCONTROL>& controls) override {
        // The line is found by its id alone, and its fault is not consulted, so a faulty line
        // still lists its controls. On failure the caller's vector is left unchanged.
        const auto found =
            std::find_if(fMixer.fLines.begin(), fMixer.fLines.end(),
                         [&](const auto& l) { return LineId(l.ref) == line.dwLineID; });
        if (found == fMixer.fLines.end())
            return false;
        controls.clear();
        for (std::uint32_t id : found->controls)
            controls.push_back(fMixer.fControls[id].record);
        return true;
    }

    bool GetControlDetails(const MIXERCONTROL& control,
                           std::vector<std::int32_t>& values) override {
        ControlState* state = fMixer.Usable(control);
        if (!state)
            return false;
        values = state->values;
        return true;
    }

    bool GetControlListText(const MIXERCONTROL& control,
                            std::vector<MIXERCONTROLDETAILS_LISTTEXT>& items) override {
        ControlState* state = fMixer.Usable(control);
        // A control without list items has no texts to give and counts as a failure.
        if (!state || state->items.empty())
            return false;
        items = state->items;
        return true;
    }

    bool SetControlDetails(const MIXERCONTROL& control,
                           const std::vector<std::int32_t>& values) override {
        ControlState* state = fMixer.Usable(control);
        if (!state)
            return false;
        // A wrong count is a mistake in the calling code, so it throws instead of returning false
        // like a driver failure. The fault is checked first, and a refused write changes no value
        // and is not recorded.
        if (values.size() != state->values.size())
            throw std::logic_error("mixer write with the wrong number of values: " + state->name);
        state->values = values;
        fMixer.fWrites.push_back({fMixer.fLines[state->line].ref, state->name, values});
        return true;
    }

private:
    // A line missing from the table and one marked Unreadable look the same to the caller, and
    // neither touches its record.
    bool Record(LineRef ref, MIXERLINE& line) const {
        const auto found = fMixer.fLineIndex.find(ref);
        if (found == fMixer.fLineIndex.end() ||
            fMixer.fLines[found->second].fault == Fault::Unreadable)
            return false;
        line = fMixer.fLines[found->second].record;
        return true;
    }

    MemoryMixer& fMixer;
};

MemoryMixer::MemoryMixer(const std::vector<Destination>& destinations)
    : fPrevious(CurrentMixerDriver()),
      fDestinationCount(static_cast<std::uint32_t>(destinations.size())) {
    for (std::size_t d = 0; d < destinations.size(); ++d) {
        const Destination& destination = destinations[d];
        AddLine({static_cast<int>(d), -1}, destination.line,
                static_cast<std::uint32_t>(destination.sources.size()));
        for (std::size_t s = 0; s < destination.sources.size(); ++s)
            AddLine({static_cast<int>(d), static_cast<int>(s)}, destination.sources[s], 0);
    }
    // Items may name any source of their destination, so every line must have been added before
    // this.
    ResolveItems(destinations);
    // Installing comes last: a table that throws above leaves the previous driver in place.
    SetMixerDriver(this);
}

MemoryMixer::~MemoryMixer() {
    // Mixers that overlap must be destroyed in reverse order of construction, or a driver that is
    // already gone could be put back.
    SetMixerDriver(&fPrevious);
}

void MemoryMixer::AddLine(LineRef ref, const Line& line, std::uint32_t connections) {
    LineState state{ref, {}, {}, Fault::None};
    MIXERLINE& record = state.record;
    record.dwDestination = static_cast<std::uint32_t>(ref.destination);
    record.dwSource = ref.source < 0 ? 0 : static_cast<std::uint32_t>(ref.source);
    record.dwLineID = LineId(ref);
    record.dwComponentType = line.componentType;
    record.cChannels = line.channels;
    record.cConnections = connections;
    record.cControls = static_cast<std::uint32_t>(line.controls.size());
    SetMixerName(record.szName, line.name.c_str());

    for (const Control& control : line.controls) {
        // The line is appended only after its controls, so fLines.size() is already the index it
        // will get.
        ControlState c{fLines.size(), control.name, {}, {}, control.values};
        // The id is the control's position in fControls, which lets lookups index the vector
        // directly.
        c.record.dwControlID = static_cast<std::uint32_t>(fControls.size());
        c.record.dwControlType = control.type;
        c.record.fdwControl = control.flags;
        c.record.cMultipleItems = static_cast<std::uint32_t>(control.items.size());
        c.record.lMinimum = 0;
        c.record.lMaximum = control.type == MIXERCONTROL_CONTROLTYPE_VOLUME ? 65535 : 1;
        SetMixerName(c.record.szName, control.name.c_str());
        // A control without items counts as having one: with 2 channels, 3 items need 6 values and
        // no items need 2.
        const std::size_t size =
            ControlChannels(record, c.record) * std::max<std::size_t>(1, control.items.size());
        if (c.values.empty())
            c.values.assign(size, 0);
        if (c.values.size() != size)
            throw std::invalid_argument("mixer table: wrong number of values for " + control.name);
        state.controls.push_back(c.record.dwControlID);
        fControls.push_back(std::move(c));
    }
    fLineIndex[ref] = fLines.size();
    fLines.push_back(std::move(state));
}

// List items stand for the source lines of their destination that they name.
void MemoryMixer::ResolveItems(const std::vector<Destination>& destinations) {
    for (std::size_t d = 0; d < destinations.size(); ++d) {
        const auto& sources = destinations[d].sources;
        auto controlsOf = [&](int source) -> std::vector<std::uint32_t>& {
            return fLines[fLineIndex.at({static_cast<int>(d), source})].controls;
        };
        auto resolve = [&](const Line& line, int source) {
            for (std::size_t k = 0; k < line.controls.size(); ++k) {
                for (const std::string& name : line.controls[k].items) {
                    // The first source with the name wins when several share it.
                    const auto named = std::find_if(sources.begin(), sources.end(),
                                                    [&](const Line& l) { return l.name == name; });
                    MIXERCONTROLDETAILS_LISTTEXT item{};
                    item.dwParam1 = named == sources.end()
                                        ? NoLine
                                        : LineId({static_cast<int>(d),
                                                  static_cast<int>(named - sources.begin())});
                    SetMixerName(item.szName, name.c_str());
                    // AddLine stored the ids in table order, so the k-th control of the table has
                    // the k-th id of its line.
                    fControls[controlsOf(source)[k]].items.push_back(item);
                }
            }
        };
        resolve(destinations[d].line, -1);
        for (std::size_t s = 0; s < sources.size(); ++s)
            resolve(sources[s], static_cast<int>(s));
    }
}

void MemoryMixer::SetFault(LineRef line, Fault fault) {
    // LineAt throws std::out_of_range for a line that is not in the table.
    LineAt(line).fault = fault;
}

const std::vector<std::int32_t>& MemoryMixer::Values(LineRef line,
                                                     const std::string& control) const {
    // If two controls of the line share a name, the first one's values are returned.
    for (std::uint32_t id : LineAt(line).controls)
        if (fControls[id].name == control)
            return fControls[id].values;
    throw std::out_of_range("no such control: " + control);
}

std::unique_ptr<MixerDevice> MemoryMixer::Open(std::uint32_t deviceId) {
    // With the default count of 1 only device 0 opens. Devices already open are unaffected by
    // later changes to either setting.
    if (!fOpenable || deviceId >= fDeviceCount)
        return nullptr;
    return std::make_unique<Device>(*this);
}

MemoryMixer::LineState& MemoryMixer::LineAt(LineRef ref) {
    return fLines.at(fLineIndex.at(ref));
}

const MemoryMixer::LineState& MemoryMixer::LineAt(LineRef ref) const {
    return fLines.at(fLineIndex.at(ref));
}

MemoryMixer::ControlState* MemoryMixer::Usable(const MIXERCONTROL& control) {
    // An id beyond the table is refused like a failing line.
    if (control.dwControlID >= fControls.size())
        return nullptr;
    ControlState& state = fControls[control.dwControlID];
    switch (fLines[state.line].fault) {
    case Fault::Fail:
        return nullptr;
    case Fault::Throw:
        throw std::runtime_error("mixer line fails: " + state.name);
    // Unreadable lands here as well: it hides only the line's record, and its controls keep
    // working.
    default:
        return &state;
    }
}

// Each value brings its own leading space, so values 1 and 2 written to "Vol" on line (0, -1)
// print as {(0, -1) Vol: 1 2}.
std::ostream& operator<<(std::ostream& out, const MemoryMixer::Write& write) {
    out << "{(" << write.line.destination << ", " << write.line.source << ") " << write.control
        << ":";
    for (std::int32_t value : write.values)
        out << " " << value;
    return out << "}";
}

} // namespace platform
