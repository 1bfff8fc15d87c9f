// Asking the sound server what it can record from: run under scripts/with-soundserver, whose
// private server has a null sink "nullsink" as its default output. With no server the answer is
// "no server"; with a stalled one, "a silent server", within the time asked for.
#include <QTemporaryDir>

#include "platform/wavein/SoundServerSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>

using namespace platform;
using namespace std::chrono_literals;

namespace {

TEST(SoundServerSources, TheServerNamesItsSourcesAndDefaultOutput) {
    const SoundServerSources sources = AskSoundServerSources();
    ASSERT_EQ(sources.server, SoundServerSources::Server::Answers);
    EXPECT_EQ(sources.defaultSink, "nullsink");
    EXPECT_NE(std::ranges::find(sources.names, "nullsink.monitor"), sources.names.end());
}

TEST(SoundServerSources, NoServerIsNoAnswer) {
    const QTemporaryDir nowhere;
    ASSERT_FALSE(qEnvironmentVariableIsSet("PULSE_SERVER"));
    qputenv("PULSE_SERVER", ("unix:" + nowhere.path() + "/native").toUtf8());
    const SoundServerSources sources = AskSoundServerSources();
    qunsetenv("PULSE_SERVER");
    EXPECT_EQ(sources.server, SoundServerSources::Server::None);
    EXPECT_TRUE(sources.names.empty());
}

// A stopped daemon still accepts the connection but never answers: the question ends at its
// time limit (checked against a bound far above it, only to catch a hang).
TEST(SoundServerSources, AStalledServerIsSilent) {
    const pid_t daemon = qEnvironmentVariableIntValue("TONVALE_SOUND_SERVER_PID");
    ASSERT_GT(daemon, 0) << "needs scripts/with-soundserver";
    ASSERT_EQ(kill(daemon, SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    const SoundServerSources sources = AskSoundServerSources(200ms);
    const auto took = std::chrono::steady_clock::now() - start;
    kill(daemon, SIGCONT);
    EXPECT_EQ(sources.server, SoundServerSources::Server::Silent);
    EXPECT_LT(took, 30s);
    EXPECT_EQ(AskSoundServerSources().server, SoundServerSources::Server::Answers)
        << "the server answers again";
}

} // namespace
