// The mixer component's lists: the destinations of an open mixer device, each with its line
// record, its controls and its source lines (connections), each connection with its line record and
// controls. Everything is read from the device when the list is built and stays as read; lines and
// control lists that cannot be read are left out. Asking for an index outside a list gives nullptr.
#pragma once

#include "platform/mixer/Mixer.h"

#include <vector>

namespace platform {

template <typename T> class TMixerList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const T* Item(int index) const {
        return index >= 0 && index < Count() ? &FItems[static_cast<std::size_t>(index)] : nullptr;
    }

protected:
    std::vector<T> FItems;
};

// The control records of one line.
class TMixerControls : public TMixerList<MIXERCONTROL> {
public:
    TMixerControls(MixerDevice& device, const MIXERLINE& line);
};

// One source line of a destination.
class TMixerConnection {
public:
    TMixerConnection(MixerDevice& device, const MIXERLINE& line);
    const MIXERLINE& Line() const { return FLine; }
    const TMixerControls& Controls() const { return FControls; }

private:
    MIXERLINE FLine;
    TMixerControls FControls;
};

// The source lines of one destination, in source order.
class TMixerConnections : public TMixerList<TMixerConnection> {
public:
    TMixerConnections(MixerDevice& device, const MIXERLINE& destination);
};

class TMixerDestination {
public:
    TMixerDestination(MixerDevice& device, const MIXERLINE& line);
    const MIXERLINE& Line() const { return FLine; }
    const TMixerControls& Controls() const { return FControls; }
    const TMixerConnections& Connections() const { return FConnections; }

private:
    MIXERLINE FLine;
    TMixerControls FControls;
    TMixerConnections FConnections;
};

// The destinations of a device, in destination order; empty without a device.
class TMixerDestinations : public TMixerList<TMixerDestination> {
public:
    TMixerDestinations() = default;
    explicit TMixerDestinations(MixerDevice& device);
};

} // namespace platform
