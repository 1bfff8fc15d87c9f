// A simple mixer kept open on one control device, so that using it again loads and connects
// nothing. Opening alsa-lib's mixer on a sound-server desktop loads the server's control plugin,
// which connects a client of its own (PipeWire's with threads of its own) and unloads it all again
// on closing: once a second, for the mixer route probe, that was most of the program's work and a
// client made and removed in every mixer window of the desktop.
// - Each use re-reads the kept mixer first: it reads one value from the device (a sound server's
//   plugin asks the server for it, so a server gone or stalled shows here), handles the events
//   pending, and looks at its descriptors; a control that appears or changes is seen.
// - The mixer is opened again only after that fails (the server went away, the card was removed)
//   or when ALSA's configuration changed since it was opened, since `default` may then name
//   another device. Openings() counts the openings tried.
// - Opening and re-reading run bounded (BoundedCall.h): a stalled server costs a use at most
//   ServerCallBound and it fails like a mixer that does not open. A use that overran keeps the
//   mixer until it ends; a Lease asked for meanwhile is refused, as is any further use.
// - Copies share one kept mixer, closed when the last copy and the last lease go.
#pragma once

#include "platform/mixer/BoundedCall.h"
#include "platform/mixer/SimpleMixer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace platform {

class SimpleMixerSession {
    struct Kept;

public:
    explicit SimpleMixerSession(std::string device);

    // step(snd_mixer_t*) on the freshly re-read mixer, bounded; nothing when there is no mixer or
    // the device did not answer in time.
    template <typename Step>
    std::optional<std::invoke_result_t<Step&, snd_mixer_t*>> Use(Step step) const {
        using Result = std::invoke_result_t<Step&, snd_mixer_t*>;
        return CallBounded([kept = fKept, step]() mutable -> std::optional<Result> {
                   const std::lock_guard guard(kept->lock);
                   snd_mixer_t* mixer = Fresh(*kept);
                   if (!mixer)
                       return std::nullopt;
                   return step(mixer);
               })
            .value_or(std::nullopt);
    }

    // Re-reads the mixer, bounded; whether there is one.
    bool Refresh() const;

    // The kept mixer for calls on this thread, as it was when the lease was given: refused (false)
    // while a use holds it or when there is none.
    class Lease {
    public:
        explicit operator bool() const { return fMixer != nullptr; }
        snd_mixer_t* Mixer() const { return fMixer; }
        // Which opening of the mixer this is: a lease of a later opening has a larger one.
        std::uint64_t Opening() const { return fOpening; }

    private:
        friend class SimpleMixerSession;
        std::shared_ptr<Kept> fKept; // outlives the lock on it
        std::unique_lock<std::mutex> fLock;
        snd_mixer_t* fMixer = nullptr;
        std::uint64_t fOpening = 0;
    };
    Lease TryLease() const;

    std::uint64_t Openings() const;

private:
    struct ConfigRelease {
        void operator()(snd_config_t* config) const { snd_config_unref(config); }
    };
    using ConfigRef = std::unique_ptr<snd_config_t, ConfigRelease>;

    struct Kept {
        explicit Kept(std::string name) : device(std::move(name)) {}
        std::mutex lock;
        const std::string device;
        SimpleMixerHandle mixer; // guarded by lock, as the two below
        ConfigRef config;        // the configuration it was opened with
        std::uint64_t opening = 0;
        std::atomic<std::uint64_t> openings{0};
    };

    // The kept mixer re-read, opened (again) when needed; nullptr when it does not open. Called
    // with kept.lock held.
    static snd_mixer_t* Fresh(Kept& kept);
    static bool Reread(Kept& kept);

    std::shared_ptr<Kept> fKept;
};

// The session on ALSA's `default` control device that the output volume and the mixer component
// share, for the life of the process.
SimpleMixerSession& DefaultSimpleMixer();

} // namespace platform
