// platform/media, playing media files.
//
// The media layer's failures: a file that cannot be opened, a player that cannot be made, a media
// library that cannot be loaded. Each carries the text the error box shows.
#pragma once

#include <stdexcept>

namespace platform {

class EMediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace platform
