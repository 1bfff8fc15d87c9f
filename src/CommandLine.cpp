/*
 * Turns the argument list into one capture source, in two stages. Parse works from the arguments
 * alone; CheckSource then holds the result against a snapshot of the sound server, so it belongs
 * after a Parse that succeeded. Both leave through Fail, which stores the message and returns
 * false, so a rejected input is one return statement and the caller finds the reason in Error().
 */
#include "CommandLine.h"

#include <algorithm>

using platform::CaptureSource;

namespace {

QString Quoted(const QString& text) {
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString Joined(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names)
        list << QString::fromStdString(name);
    return list.join(QStringLiteral(", "));
}

} // namespace

// The parser is declared before the options, so it already exists when the first two initialisers
// register help and version on it and keep the options they return.
CommandLine::CommandLine()
    : fHelpOption(fParser.addHelpOption()), fVersionOption(fParser.addVersionOption()),
      fMonitorOption(QStringLiteral("monitor"),
                     QStringLiteral("Meter what plays: the monitor of the default output.")),
      fSourceOption(QStringLiteral("source"),
                    QStringLiteral("Meter the named source: a sound server's source as "
                                   "'pactl list short sources' names it, or, with no sound "
                                   "server, an ALSA capture device."),
                    QStringLiteral("name")) {
    fParser.setApplicationDescription(
        QStringLiteral("Audio level meter and visualiser. Meters the default input unless told "
                       "otherwise; the desktop's default source is never changed."));
    // Qt's own options take one dash; so may ours.
    fParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    fParser.addOption(fMonitorOption);
    fParser.addOption(fSourceOption);
}

bool CommandLine::Parse(const QStringList& arguments) {
    fArguments = arguments;
    // Source and error start afresh, so a second Parse inherits nothing from the first.
    fSource = {};
    fError.clear();
    // parse() hands errors back, where process() would print them and exit.
    if (!fParser.parse(arguments))
        return Fail(fParser.errorText() + QStringLiteral(" See --help."));
    // Help wins over the checks below: --help with a stray argument still shows the help. An
    // unknown option has already failed above.
    if (TextRequested())
        return true;
    if (const QStringList extra = fParser.positionalArguments(); !extra.isEmpty())
        return Fail(QStringLiteral("unexpected argument %1; the program takes options only. See "
                                   "--help.")
                        .arg(Quoted(extra.first())));
    // One entry per occurrence: "--source a --source b" gives two, and "--source=" gives one empty
    // string, which counts as given and is refused further down.
    const QStringList names = fParser.values(fSourceOption);
    if (fParser.isSet(fMonitorOption) && !names.isEmpty())
        return Fail(QStringLiteral("--monitor and --source cannot be used together"));
    if (names.size() > 1)
        return Fail(QStringLiteral("--source is given more than once"));
    if (fParser.isSet(fMonitorOption)) {
        fSource.kind = CaptureSource::Kind::DefaultOutput;
    } else if (!names.isEmpty()) {
        if (names.first().isEmpty())
            return Fail(QStringLiteral("--source needs a source name"));
        fSource = {CaptureSource::Kind::Named, names.first().toStdString()};
    }
    return true;
}

bool CommandLine::TextRequested() const {
    // addHelpOption returns the help option alone though it registers help-all too, so that one is
    // asked for by name.
    return fParser.isSet(fHelpOption) || fParser.isSet(QStringLiteral("help-all")) ||
           fParser.isSet(fVersionOption);
}

void CommandLine::ShowRequestedText() {
    fParser.process(fArguments);
}

bool CommandLine::NeedsSoundServer() const {
    return fSource.kind != CaptureSource::Kind::DefaultInput;
}

bool CommandLine::CheckSource(const platform::SoundServerSources& server) {
    using Server = platform::SoundServerSources::Server;
    switch (fSource.kind) {
    case CaptureSource::Kind::DefaultInput:
        return true;
    case CaptureSource::Kind::DefaultOutput:
        if (server.server == Server::Silent)
            return Fail(QStringLiteral("nothing to monitor: the sound server does not answer"));
        if (server.server == Server::None)
            return Fail(QStringLiteral("nothing to monitor without a sound server; use --source "
                                       "with an ALSA loopback device"));
        // Tested last, so that a silent or absent server gets its own message rather than this
        // one.
        if (server.defaultSink.empty())
            return Fail(QStringLiteral("nothing to monitor: the sound server has no output"));
        return true;
    case CaptureSource::Kind::Named:
        // A server that does not answer cannot say whether it has the source, nor can the name
        // be taken for ALSA's while a server is there.
        if (server.server == Server::Silent)
            return Fail(
                QStringLiteral("cannot check the source %1: the sound server does not answer")
                    .arg(Quoted(QString::fromStdString(fSource.name))));
        // With no server the name is an ALSA device, which the capture driver opens.
        if (server.server == Server::None ||
            std::ranges::find(server.names, fSource.name) != server.names.end())
            return true;
        // With an empty list the message below would break off after "it has".
        if (server.names.empty())
            return Fail(QStringLiteral("the sound server has no source %1, nor any other")
                            .arg(Quoted(QString::fromStdString(fSource.name))));
        // Both texts go in with one arg() call: in chained calls, a source named 'a%2' would have
        // the list put inside its name.
        return Fail(QStringLiteral("the sound server has no source %1; it has %2")
                        .arg(Quoted(QString::fromStdString(fSource.name)), Joined(server.names)));
    }
    return true;
}

bool CommandLine::Fail(const QString& error) {
    fError = error;
    return false;
}
