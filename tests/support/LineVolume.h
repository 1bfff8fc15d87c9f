// What the mixer component's ReadLineVolume gives for one line, as one value that tests compare
// and print.
#pragma once

#include "platform/mixer/AudioMixer.h"

#include <ostream>

struct LineVolume {
    int left, right, mute;
    bool stereo, volumeUnavailable, muteUnavailable, muteIsSelection;
    bool operator==(const LineVolume&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LineVolume& v) {
    return out << "{" << v.left << ", " << v.right << ", mute " << v.mute << ", stereo " << v.stereo
               << ", volume unavailable " << v.volumeUnavailable << ", mute unavailable "
               << v.muteUnavailable << ", selection " << v.muteIsSelection << "}";
}

// Reads line (destination, connection); `found` receives ReadLineVolume's result.
inline LineVolume ReadLine(platform::TAudioMixer& mixer, int destination, int connection,
                           bool& found) {
    LineVolume v{};
    found = mixer.ReadLineVolume(destination, connection, v.left, v.right, v.mute, v.stereo,
                                 v.volumeUnavailable, v.muteUnavailable, v.muteIsSelection);
    return v;
}
