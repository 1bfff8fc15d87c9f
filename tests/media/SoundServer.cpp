/*
 * Controls and observes a sound server through outside programs, and reruns tests in a child
 * process that is given neither a server nor a card. Volumes and stream counts are parsed from
 * pactl's text, and a failed pactl call throws, while the control and child-run functions report
 * failure as false. Environment variables carry the state: they tell a test whether the server is
 * there, how to control it, and whether it is running in the child.
 */
#include "SoundServer.h"

#include "ChildRun.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <alsa/asoundlib.h>

#include <stdexcept>
#include <thread>

namespace testmedia {

namespace {

QString Pactl(const QStringList& arguments) {
    QProcess process;
    process.start("pactl", arguments);
    // waitForFinished also returns false when the program could not be started, so a missing pactl
    // throws too.
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        throw std::runtime_error("pactl " + arguments.join(' ').toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Takes the raw number before the first slash: "front-left: 32768 / 50%" gives 32768.
long ChannelVolume(const QString& report, const QString& channel) {
    const QRegularExpressionMatch match =
        QRegularExpression(channel + R"(: (\d+) /)").match(report);
    if (!match.hasMatch())
        throw std::runtime_error("no " + channel.toStdString() + " in " + report.toStdString());
    return match.captured(1).toLong();
}

// Lines of pactl's list of sink inputs (streams played into the server) that match `pattern`.
int CountSinkInputLines(const QString& pattern) {
    // Without the multiline option, ^ and $ would match only at the ends of the whole report.
    const QRegularExpression line(pattern, QRegularExpression::MultilineOption);
    return int(Pactl({"list", "sink-inputs"}).count(line));
}

} // namespace

bool HasSoundServer() {
    return qEnvironmentVariableIsSet("TONVALE_SOUND_SERVER");
}

bool ControlSoundServer(const QString& command) {
    const QString control = qEnvironmentVariable("TONVALE_SOUND_SERVER_CTL");
    return !control.isEmpty() && QProcess::execute(control, {command}) == 0;
}

bool KillSoundServer() {
    const QString pipewire = qEnvironmentVariable("TONVALE_PIPEWIRE_PID");
    // The daemon is killed only if its process id is set; if that fails, the control script is not
    // run.
    if (!pipewire.isEmpty() && QProcess::execute("kill", {"-KILL", pipewire}) != 0)
        return false;
    return ControlSoundServer("kill");
}

std::pair<long, long> SinkVolume() {
    const QString report = Pactl({"get-sink-volume", "nullsink"});
    return {ChannelVolume(report, "front-left"), ChannelVolume(report, "front-right")};
}

void SetSinkVolume(long left, long right) {
    Pactl({"set-sink-volume", "nullsink", QString::number(left), QString::number(right)});
}

int Streams() {
    return CountSinkInputLines("^Sink Input #");
}

int PlayingStreams() {
    return CountSinkInputLines(R"(^\s*Corked: no$)");
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it is tried at least once even with a limit
    // of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool IsWithoutSoundServer() {
    return qEnvironmentVariableIsSet("TONVALE_WITHOUT_SOUND_SERVER");
}

bool RunWithoutSoundServer(const QString& filter, QString& output) {
    // Deleted with its contents on return, so it has to outlive the child run.
    QTemporaryDir runtime;
    // No server: an empty runtime directory and a server address that leads nowhere. No card:
    // were no server reachable on a developer's machine, ALSA would fall back to the hardware.
    const QString noCard = runtime.filePath("no-card.conf");
    QFile conf(noCard);
    if (!conf.open(QIODevice::WriteOnly) ||
        conf.write("pcm.!default { type hw card \"TonvaleNoCard\" }\n"
                   "ctl.!default { type hw card \"TonvaleNoCard\" }\n") < 0)
        return false;
    // Flushes the text to disk before the child reads it.
    conf.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes HasSoundServer false in the child, while the next line makes IsWithoutSoundServer
    // true.
    environment.remove("TONVALE_SOUND_SERVER");
    environment.insert("TONVALE_WITHOUT_SOUND_SERVER", "1");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("PULSE_SERVER", "unix:" + runtime.filePath("no-server"));
    // ALSA reads the files in this order, so the "!" entries in the second replace the stock
    // defaults.
    environment.insert("ALSA_CONFIG_PATH", QString(snd_config_topdir()) + "/alsa.conf:" + noCard);
    return RunChild(filter, environment, output);
}

} // namespace testmedia
