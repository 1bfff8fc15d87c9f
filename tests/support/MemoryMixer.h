// An in-memory mixer driver for tests. It is built from a table of destinations, their source
// lines and every line's controls; it keeps the control values, records every write that reaches
// it in order, and can be told to leave a line's record unreadable or to fail or throw on every
// details call for a line's controls. Constructing one installs it as the mixer driver;
// destroying it puts the driver before it back. Devices it opened must be closed before it goes.
//
// Records are filled in from the table: dwDestination and dwSource from the positions,
// cConnections and cControls from the counts, line and control ids unique. List items name lines
// of their destination; an item naming no line carries a dwParam1 that no line has.
#pragma once

#include "platform/mixer/Mixer.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class MemoryMixer : public MixerDriver {
public:
    struct Control {
        std::string name;
        std::uint32_t type;
        std::uint32_t flags = 0;
        std::vector<std::string> items = {};
        // Channel-major, ControlChannels × max(1, items) values; empty: all zero.
        std::vector<std::int32_t> values = {};
    };
    struct Line {
        std::string name;
        std::uint32_t componentType;
        std::uint32_t channels = 2;
        std::vector<Control> controls = {};
    };
    struct Destination {
        Line line;
        std::vector<Line> sources = {};
    };
    // A line is (destination, source); source -1 is the destination line itself.
    struct LineRef {
        int destination;
        int source;
        auto operator<=>(const LineRef&) const = default;
    };
    struct Write {
        LineRef line;
        std::string control;
        std::vector<std::int32_t> values;
        bool operator==(const Write&) const = default;
    };
    enum class Fault { None, Unreadable, Fail, Throw };

    explicit MemoryMixer(const std::vector<Destination>& destinations);
    ~MemoryMixer() override;
    MemoryMixer(const MemoryMixer&) = delete;
    MemoryMixer& operator=(const MemoryMixer&) = delete;

    void SetDeviceCount(std::uint32_t count) { fDeviceCount = count; }
    void SetOpenable(bool openable) { fOpenable = openable; }
    void SetFault(LineRef line, Fault fault);

    const std::vector<Write>& Writes() const { return fWrites; }
    void ClearWrites() { fWrites.clear(); }
    const std::vector<std::int32_t>& Values(LineRef line, const std::string& control) const;
    // Devices opened and not yet closed.
    int OpenDevices() const { return fOpenDevices; }

    std::uint32_t DeviceCount() override { return fDeviceCount; }
    std::unique_ptr<MixerDevice> Open(std::uint32_t deviceId) override;

private:
    class Device;
    struct LineState {
        LineRef ref;
        MIXERLINE record;
        std::vector<std::uint32_t> controls; // control ids
        Fault fault = Fault::None;
    };
    struct ControlState {
        std::size_t line; // index into fLines
        std::string name;
        MIXERCONTROL record;
        std::vector<MIXERCONTROLDETAILS_LISTTEXT> items;
        std::vector<std::int32_t> values;
    };

    void AddLine(LineRef ref, const Line& line, std::uint32_t connections);
    void ResolveItems(const std::vector<Destination>& destinations);
    LineState& LineAt(LineRef ref);
    const LineState& LineAt(LineRef ref) const;
    // The control's state after the line's fault has had its say: nullptr for Fail.
    ControlState* Usable(const MIXERCONTROL& control);

    MixerDriver& fPrevious;
    std::uint32_t fDestinationCount;
    std::uint32_t fDeviceCount = 1;
    bool fOpenable = true;
    int fOpenDevices = 0;
    std::vector<LineState> fLines;
    std::vector<ControlState> fControls; // indexed by control id
    std::map<LineRef, std::size_t> fLineIndex;
    std::vector<Write> fWrites;
};

// "{(d, s) control: v0 v1 ...}", for test messages.
std::ostream& operator<<(std::ostream& out, const MemoryMixer::Write& write);

} // namespace platform
