/*
 * Makes test media by three routes that all report failure as an exception. WriteTone and Encode
 * build command lines and hand them to Run, which blocks until the tool has ended; WriteMedia
 * sends each kind either to TrackerModule's bytes or to one shared Encode call; the playlist
 * writers compose text and pass it to WriteFile. Nothing is kept between calls.
 */
#include "TestMedia.h"

#include "TrackerModules.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace testmedia {

namespace {

void Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not start. The exit status is
    // tested before the exit code because a crashed process has no meaningful code.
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

// One ffmpeg run writes them all: it takes long to start.
void Encode(const QStringList& paths, double seconds) {
    const QString picture = QString("color=size=32x32:rate=25:duration=%1").arg(seconds);
    const QString tone = QString("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds);
    QStringList arguments{"-v",    "error", "-y",    "-f", "lavfi", "-i",
                          picture, "-f",    "lavfi", "-i", tone};
    // ffmpeg applies options to the next output path, so each path must follow its own options.
    // Input 0 is the picture and input 1 the tone: a wmv gets "-map 0:v -map 1:a -ac 2 x.wmv", an
    // mp3 the same without the first map.
    for (const QString& path : paths) {
        const QString kind = QFileInfo(path).suffix();
        if (IsVideo(kind))
            arguments.append({"-map", "0:v"});
        arguments.append({"-map", "1:a", "-ac", "2"});
        if (const QString format = FormatOf(kind); !format.isEmpty())
            arguments.append({"-f", format});
        arguments.append(path);
    }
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

void WriteMedia(const QString& dir, const QString& name, const QStringList& kinds, double seconds) {
    QStringList encoded;
    for (const QString& kind : kinds) {
        const QString path = dir + '/' + name + '.' + kind;
        // An empty result means the kind is not a tracker module, so it is left for ffmpeg.
        if (const QByteArray module = TrackerModule(kind); !module.isEmpty())
            WriteFile(path, module);
        else
            encoded << path;
    }
    // ffmpeg fails without an output file, so a list of modules alone must not reach it.
    if (!encoded.isEmpty())
        Encode(encoded, seconds);
}

void WriteM3u(const QString& path, const QStringList& entries) {
    WriteFile(path, (entries.join('\n') + '\n').toUtf8());
}

void WritePls(const QString& path, const QStringList& entries) {
    QString text = "[playlist]\n";
    // Numbering starts at 1. The entry is substituted last, so a "%1" inside a file name stays as
    // it is.
    for (int i = 0; i < entries.size(); ++i)
        text += QString("File%1=%2\n").arg(i + 1).arg(entries[i]);
    text += QString("NumberOfEntries=%1\nVersion=2\n").arg(entries.size());
    WriteFile(path, text.toUtf8());
}

} // namespace testmedia
