#include "MediaOptionsRefused.h"

#include <dlfcn.h>

struct mpv_handle;

namespace {
bool gRefused = false;
constexpr int kOptionError = -7; // MPV_ERROR_OPTION_ERROR
} // namespace

MediaOptionsRefused::MediaOptionsRefused() {
    gRefused = true;
}

MediaOptionsRefused::~MediaOptionsRefused() {
    gRefused = false;
}

// Linked into the program ahead of libmpv, so the media player's calls come here.
extern "C" int mpv_set_option_string(mpv_handle* handle, const char* name, const char* value) {
    using Real = int (*)(mpv_handle*, const char*, const char*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mpv_set_option_string"));
    return gRefused ? kOptionError : real(handle, name, value);
}
