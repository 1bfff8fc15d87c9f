// The program's options: what each accepted command line captures from, and the one-line error
// of each kind of bad input, before and after the sound server's word.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using platform::CaptureSource;
using platform::SoundServerSources;
using Kind = CaptureSource::Kind;

namespace {

// Builds the list as a process receives it, program name first, so {"--source", "mic"} becomes
// tonvale, --source, mic. With no options the list still holds that one element.
QStringList Arguments(std::initializer_list<const char*> options) {
    QStringList arguments{QStringLiteral("tonvale")};
    for (const char* option : options)
        arguments << QString::fromUtf8(option);
    return arguments;
}

// Rows must be written in braces straight into a local array: options only refers to a backing
// array, which then lives as long as the row. Putting rows in a std::vector would copy the
// reference and leave it dangling.
struct Accepted {
    std::initializer_list<const char*> options;
    Kind kind;
    std::string name;
};

TEST(CommandLine, AcceptedOptionsChooseTheSource) {
    const Accepted cases[] = {
        {{}, Kind::DefaultInput, ""},
        {{"--monitor"}, Kind::DefaultOutput, ""},
        {{"-monitor"}, Kind::DefaultOutput, ""},
        {{"--monitor", "--monitor"}, Kind::DefaultOutput, ""},
        {{"--source", "alsa_input.usb-mic"}, Kind::Named, "alsa_input.usb-mic"},
        {{"--source=hw:Loopback,1"}, Kind::Named, "hw:Loopback,1"},
        {{"-source", "nullsink.monitor"}, Kind::Named, "nullsink.monitor"},
    };
    // A new CommandLine per row keeps the source or error of one row from reaching the next.
    for (const Accepted& accepted : cases) {
        CommandLine commandLine;
        const QStringList arguments = Arguments(accepted.options);
        SCOPED_TRACE(arguments.join(' ').toStdString());
        // The getters below are only worth reading after a successful parse, so a failure here
        // ends the whole test, later rows included.
        ASSERT_TRUE(commandLine.Parse(arguments)) << commandLine.Error().toStdString();
        EXPECT_FALSE(commandLine.TextRequested());
        EXPECT_EQ(commandLine.Source().kind, accepted.kind);
        EXPECT_EQ(commandLine.Source().name, accepted.name);
        // Only the default input does without the server. A named source counts as needing it even
        // when the name is an ALSA device, as with hw:Loopback,1.
        EXPECT_EQ(commandLine.NeedsSoundServer(), accepted.kind != Kind::DefaultInput);
    }
}

// Each request is paired with --monitor to show that it is still recognised beside an ordinary
// option, and that Parse returns true for it, so callers must ask TextRequested as well.
TEST(CommandLine, HelpAndVersionAreRequestsNotErrors) {
    for (const char* option : {"--help", "-h", "--help-all", "--version", "-v"}) {
        CommandLine commandLine;
        EXPECT_TRUE(commandLine.Parse(Arguments({"--monitor", option}))) << option;
        EXPECT_TRUE(commandLine.TextRequested()) << option;
    }
}

struct Refused {
    std::initializer_list<const char*> options;
    const char* error;
};

// Near neighbours get different errors: --source at the end of the line lacks a value, while
// --source= has one that is empty. A second --source is refused, although a repeated --monitor is
// accepted above.
TEST(CommandLine, BadInputIsRefusedInOneLine) {
    const Refused cases[] = {
        {{"--bogus"}, "Unknown option 'bogus'. See --help."},
        {{"--monitor", "--source", "mic"}, "--monitor and --source cannot be used together"},
        {{"--source", "mic", "--monitor"}, "--monitor and --source cannot be used together"},
        {{"--source"}, "Missing value after '--source'. See --help."},
        {{"--source="}, "--source needs a source name"},
        {{"--source", "a", "--source", "b"}, "--source is given more than once"},
        {{"mic"}, "unexpected argument 'mic'; the program takes options only. See --help."},
    };
    for (const Refused& refused : cases) {
        CommandLine commandLine;
        const QStringList arguments = Arguments(refused.options);
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_FALSE(commandLine.Parse(arguments));
        EXPECT_EQ(commandLine.Error().toStdString(), refused.error);
    }
}

// Relies on a default-constructed SoundServerSources meaning that there is no server, which
// CheckSource words differently from one that is silent.
SoundServerSources NoServer() {
    return {};
}
SoundServerSources SilentServer() {
    return {SoundServerSources::Server::Silent, {}, {}};
}
// The parameters are taken by value, so moving them on leaves the caller's shared list of sources
// intact for the next row.
SoundServerSources Server(std::string defaultSink, std::vector<std::string> names) {
    return {SoundServerSources::Server::Answers, std::move(defaultSink), std::move(names)};
}

struct Checked {
    std::initializer_list<const char*> options;
    SoundServerSources server;
    std::optional<std::string> error; // none: the source can be recorded
};

// The same name can pass or fail by server state: hw:Loopback,1 is accepted with no server, but
// refused by one that answers and lists only nullsink.monitor and mic.
TEST(CommandLine, TheSourceIsCheckedAgainstTheSoundServer) {
    const std::vector<std::string> sources{"nullsink.monitor", "mic"};
    const Checked cases[] = {
        {{}, NoServer(), std::nullopt},
        {{"--monitor"}, Server("nullsink", sources), std::nullopt},
        {{"--monitor"},
         NoServer(),
         "nothing to monitor without a sound server; use --source with an ALSA loopback device"},
        {{"--monitor"}, Server("", {}), "nothing to monitor: the sound server has no output"},
        {{"--monitor"}, SilentServer(), "nothing to monitor: the sound server does not answer"},
        {{"--source", "mic"}, Server("nullsink", sources), std::nullopt},
        // With no server the name is an ALSA device's, which only opening it can check.
        {{"--source", "hw:Loopback,1"}, NoServer(), std::nullopt},
        {{"--source", "hw:Loopback,1"},
         Server("nullsink", sources),
         "the sound server has no source 'hw:Loopback,1'; it has nullsink.monitor, mic"},
        {{"--source", "mic"},
         Server("", {}),
         "the sound server has no source 'mic', nor any other"},
        {{"--source", "mic"},
         SilentServer(),
         "cannot check the source 'mic': the sound server does not answer"},
    };
    for (const Checked& checked : cases) {
        CommandLine commandLine;
        const QStringList arguments = Arguments(checked.options);
        SCOPED_TRACE(arguments.join(' ').toStdString());
        ASSERT_TRUE(commandLine.Parse(arguments));
        // One optional carries both expectations: an empty one means that CheckSource returns true
        // and, on the next line, that Error stays empty.
        EXPECT_EQ(commandLine.CheckSource(checked.server), !checked.error);
        EXPECT_EQ(commandLine.Error().toStdString(), checked.error.value_or(""));
    }
}

} // namespace
