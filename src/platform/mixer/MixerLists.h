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
    int Count() const { return static_cast<int>(fItems.size()); }
    const T* Item(int index) const {
        return index >= 0 && index < Count() ? &fItems[static_cast<std::size_t>(index)] : nullptr;
    }

protected:
    std::vector<T> fItems;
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
    const MIXERLINE& Line() const { return fLine; }
    const TMixerControls& Controls() const { return fControls; }

private:
    MIXERLINE fLine;
    TMixerControls fControls;
};

// The source lines of one destination, in source order.
class TMixerConnections : public TMixerList<TMixerConnection> {
public:
    TMixerConnections(MixerDevice& device, const MIXERLINE& destination);
};

class TMixerDestination {
public:
    TMixerDestination(MixerDevice& device, const MIXERLINE& line);
    const MIXERLINE& Line() const { return fLine; }
    const TMixerControls& Controls() const { return fControls; }
    const TMixerConnections& Connections() const { return fConnections; }

private:
    MIXERLINE fLine;
    TMixerControls fControls;
    TMixerConnections fConnections;
};

// The destinations of a device, in destination order; empty without a device.
class TMixerDestinations : public TMixerList<TMixerDestination> {
public:
    TMixerDestinations() = default;
    explicit TMixerDestinations(MixerDevice& device);
};

} // namespace platform
