/*
 * Builds the whole tree of destinations, connections and controls in the constructors, each level
 * reading its own records from the device.
 */
#include "platform/mixer/MixerLists.h"

namespace platform {

TMixerControls::TMixerControls(MixerDevice& device, const MIXERLINE& line) {
    // A failed call may have left some records behind.
    if (!device.GetLineControls(line, fItems))
        fItems.clear();
}

TMixerConnection::TMixerConnection(MixerDevice& device, const MIXERLINE& line)
    : fLine(line), fControls(device, line) {}

TMixerConnections::TMixerConnections(MixerDevice& device, const MIXERLINE& destination) {
    for (std::uint32_t source = 0; source < destination.cConnections; ++source) {
        MIXERLINE line{};
        // A skipped source closes the gap: if source 1 of 3 fails, source 2 becomes item 1, so an
        // index may differ from dwSource.
        if (device.GetSourceLine(destination.dwDestination, source, line))
            fItems.emplace_back(device, line);
    }
}

TMixerDestination::TMixerDestination(MixerDevice& device, const MIXERLINE& line)
    : fLine(line), fControls(device, line), fConnections(device, line) {}

TMixerDestinations::TMixerDestinations(MixerDevice& device) {
    const std::uint32_t count = device.DestinationCount();
    for (std::uint32_t destination = 0; destination < count; ++destination) {
        MIXERLINE line{};
        if (device.GetDestinationLine(destination, line))
            fItems.emplace_back(device, line);
    }
}

} // namespace platform
