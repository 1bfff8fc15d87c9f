#include "TestMedia.h"

#include "TrackerModules.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace testmedia {

namespace {

void Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(QString("%1 %2 failed: %3 %4")
                                     .arg(program, arguments.join(' '),
                                          QString::fromLocal8Bit(process.readAllStandardError()),
                                          process.errorString())
                                     .toStdString());
}

// Extensions whose container ffmpeg does not guess from the name.
QString FormatOf(const QString& kind) {
    if (kind == "snd")
        return "au";
    if (kind == "mpe")
        return "mpeg";
    return {};
}

bool IsVideo(const QString& kind) {
    return QStringList{"avi", "mov", "mpg", "mpe", "wmv"}.contains(kind);
}

void Convert(const QString& tone, const QString& path, const QString& kind, double seconds) {
    QStringList arguments{"-v", "error", "-y"};
    if (IsVideo(kind))
        arguments << "-f"
                  << "lavfi"
                  << "-i" << QString("color=size=32x32:rate=25:duration=%1").arg(seconds);
    arguments << "-i" << tone;
    if (const QString format = FormatOf(kind); !format.isEmpty())
        arguments << "-f" << format;
    arguments << path;
    Run("ffmpeg", arguments);
}

} // namespace

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void WriteTone(const QString& path, double seconds) {
    Run("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", path, "synth", QString::number(seconds),
                "sine", "440", "gain", "-6"});
}

QString WriteMedia(const QString& dir, const QString& name, const QString& kind, double seconds) {
    const QString path = dir + '/' + name + '.' + kind;
    if (const QByteArray module = TrackerModule(kind); !module.isEmpty()) {
        WriteFile(path, module);
    } else if (kind == "wav") {
        WriteTone(path, seconds);
    } else {
        const QString tone = dir + '/' + name + ".tone.wav";
        WriteTone(tone, seconds);
        Convert(tone, path, kind, seconds);
        QFile::remove(tone);
    }
    return path;
}

void WriteM3u(const QString& path, const QStringList& entries) {
    WriteFile(path, (entries.join('\n') + '\n').toUtf8());
}

void WritePls(const QString& path, const QStringList& entries) {
    QString text = "[playlist]\n";
    for (int i = 0; i < entries.size(); ++i)
        text += QString("File%1=%2\n").arg(i + 1).arg(entries[i]);
    text += QString("NumberOfEntries=%1\nVersion=2\n").arg(entries.size());
    WriteFile(path, text.toUtf8());
}

} // namespace testmedia
