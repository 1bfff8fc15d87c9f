// While one exists, libmpv refuses every option it is given (as a libmpv that lacks one would), so
// no media player can be created. It stands in for libmpv's mpv_set_option_string in the programs
// that use it, passing every call on to the real one otherwise.
#pragma once

class MediaOptionsRefused {
public:
    MediaOptionsRefused();
    ~MediaOptionsRefused();
    MediaOptionsRefused(const MediaOptionsRefused&) = delete;
    MediaOptionsRefused& operator=(const MediaOptionsRefused&) = delete;
};
