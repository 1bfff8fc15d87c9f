// platform/media, playing media files.
//
// libmpv, loaded when it is first needed: the functions of libmpv.so.2 (Debian's libmpv2) that the
// media player calls, resolved once into this table. The program does not link libmpv: the
// library, with ffmpeg's codecs and all else it maps, is most of the program's memory, and a user
// who only meters never opens a file. Its types and declarations come from mpv/client.h. Contract:
// - Mpv() loads the library on its first call and gives the same table on every later one. When
//   the library cannot be loaded or lacks one of the functions, it throws EMediaError "the media
//   library libmpv.so.2 cannot be loaded: " with the dynamic loader's text, and the next call tries
//   again.
// - Once loaded, the library stays until the program ends, as a linked one would.
// Each entry is the libmpv function of the same name without its "mpv_" prefix, named as a function
// since it is called as one.
#pragma once

#include <mpv/client.h>

namespace platform {

class MpvLibrary {
public:
    // The runtime library's own name, not the development link's (libmpv.so).
    static constexpr const char* kFileName = "libmpv.so.2";

    decltype(&mpv_create) Create;
    decltype(&mpv_set_option_string) SetOptionString;
    decltype(&mpv_initialize) Initialize;
    decltype(&mpv_hook_add) HookAdd;
    decltype(&mpv_hook_continue) HookContinue;
    decltype(&mpv_set_wakeup_callback) SetWakeupCallback;
    decltype(&mpv_terminate_destroy) TerminateDestroy;
    decltype(&mpv_wait_event) WaitEvent;
    decltype(&mpv_command) Command;
    decltype(&mpv_command_ret) CommandRet;
    decltype(&mpv_free_node_contents) FreeNodeContents;
    decltype(&mpv_get_property) GetProperty;
    decltype(&mpv_get_property_string) GetPropertyString;
    decltype(&mpv_set_property) SetProperty;
    decltype(&mpv_set_property_string) SetPropertyString;
    decltype(&mpv_free) Free;
    decltype(&mpv_error_string) ErrorString;

private:
    MpvLibrary();
    friend const MpvLibrary& Mpv();
};

const MpvLibrary& Mpv();

} // namespace platform
