// The private sound server that scripts/with-soundserver starts (a null sink "nullsink"), seen
// through pactl; and a child run of the test program that reaches no sound server and no sound
// device at all.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <utility>

namespace testmedia {

// Tests that need the private server skip without it, so that they never touch a user's own.
bool HasSoundServer();

// Runs the server's control script (TONVALE_SOUND_SERVER_CTL) with "kill", "start", "stop" or
// "cont"; true when it succeeded. kill and start return once done.
bool ControlSoundServer(const QString& command);
// Kills the private server outright (SIGKILL), the whole of it: under scripts/with-pipewire also
// the PipeWire daemon, which ALSA's PipeWire plugin talks to. True once it is gone.
bool KillSoundServer();

// The null sink's volume per channel (left, right), in the server's units.
std::pair<long, long> SinkVolume();
void SetSinkVolume(long left, long right);

// Streams played into the server, and how many of them are not paused.
int Streams();
int PlayingStreams();

// Polls `condition` until it holds or `limit` has passed; returns whether it held.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

// True in the child run below.
bool IsWithoutSoundServer();
// Runs the tests of this program that match `filter` in a child with no sound server reachable
// and ALSA's default devices pointing at no card; true when they ran and passed. `output` receives
// what the child printed.
bool RunWithoutSoundServer(const QString& filter, QString& output);

} // namespace testmedia
