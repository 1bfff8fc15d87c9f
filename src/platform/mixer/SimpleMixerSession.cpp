/*
 * Keeps one mixer open between uses and settles, each time it is wanted, whether a re-read is
 * enough or it must be opened anew. Refresh runs an empty step through Use, and so through Fresh,
 * which tries Reread first and replaces the mixer when that fails. TryLease skips this path and
 * hands out the mixer as the last use left it.
 */
#include "platform/mixer/SimpleMixerSession.h"

#include <array>
#include <poll.h>

namespace platform {

namespace {

// The descriptors of a device that went away report an error or a hang-up.
bool HungUp(snd_mixer_t* mixer) {
    std::array<pollfd, 8> fds{};
    const int count =
        snd_mixer_poll_descriptors(mixer, fds.data(), static_cast<unsigned>(fds.size()));
    // The zero timeout makes poll return at once. A mixer without descriptors, or a failed poll,
    // counts as still connected.
    if (count <= 0 || poll(fds.data(), static_cast<nfds_t>(count), 0) < 0)
        return false;
    unsigned short revents = 0;
    if (snd_mixer_poll_descriptors_revents(mixer, fds.data(), static_cast<unsigned>(count),
                                           &revents) < 0)
        return true;
    return (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

} // namespace

SimpleMixerSession::SimpleMixerSession(std::string device)
    : fKept(std::make_shared<Kept>(std::move(device))) {}

bool SimpleMixerSession::Refresh() const {
    return Use([](snd_mixer_t*) { return true; }).value_or(false);
}

SimpleMixerSession::Lease SimpleMixerSession::TryLease() const {
    Lease lease;
    lease.fKept = fKept;
    // Trying instead of waiting keeps the calling thread from blocking behind a use stalled on the
    // server.
    lease.fLock = std::unique_lock(fKept->lock, std::try_to_lock);
    if (!lease.fLock.owns_lock() || !fKept->mixer)
        return {};
    lease.fMixer = fKept->mixer.get();
    lease.fOpening = fKept->opening;
    return lease;
}

std::uint64_t SimpleMixerSession::Openings() const {
    // Atomic, so it is read without the lock.
    return fKept->openings;
}

snd_mixer_t* SimpleMixerSession::Fresh(Kept& kept) {
    snd_config_t* current = nullptr;
    ConfigRef config(snd_config_update_ref(&current) >= 0 ? current : nullptr);
    // This compares pointers: kept.config holds a reference, so the old configuration's address
    // cannot be reused while it is compared.
    if (kept.mixer && config && config == kept.config && Reread(kept))
        return kept.mixer.get();
    kept.mixer.reset();
    kept.config = std::move(config);
    // Counted before the attempt, so a failed opening has a number too.
    kept.opening = ++kept.openings;
    kept.mixer = OpenSimpleMixer(kept.device);
    return kept.mixer.get();
}

// Reading the device's first control makes a sound server's plugin ask the server for its values;
// the events for what changed follow and are handled with the others pending.
bool SimpleMixerSession::Reread(Kept& kept) {
    snd_mixer_t* mixer = kept.mixer.get();
    snd_hctl_t* controls = nullptr;
    if (snd_mixer_get_hctl(mixer, kept.device.c_str(), &controls) < 0)
        return false;
    if (snd_hctl_elem_t* first = snd_hctl_first_elem(controls)) {
        snd_ctl_elem_value_t* value;
        snd_ctl_elem_value_alloca(&value);
        if (snd_hctl_elem_read(first, value) < 0)
            return false;
    }
    return snd_mixer_handle_events(mixer) >= 0 && !HungUp(mixer);
}

SimpleMixerSession& DefaultSimpleMixer() {
    static SimpleMixerSession session("default");
    return session;
}

} // namespace platform
