// Small media files made at test time: tones through sox and ffmpeg (sox and ffmpeg must be
// installed), tracker modules written byte by byte, playlists as text. Failures throw
// std::runtime_error with the tool's complaint.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testmedia {

void WriteFile(const QString& path, const QByteArray& bytes);

// A stereo 48 kHz sine tone as WAV.
void WriteTone(const QString& path, double seconds);

// A file of `kind` (its extension, e.g. "mp3", "wmv", "s3m") holding a tone of `seconds` (a tracker
// module always lasts about 8 s), written as dir/name.kind; returns its path. Video kinds carry a
// tiny picture stream too.
QString WriteMedia(const QString& dir, const QString& name, const QString& kind, double seconds);

// Playlists of the given entries, as m3u or pls.
void WriteM3u(const QString& path, const QStringList& entries);
void WritePls(const QString& path, const QStringList& entries);

} // namespace testmedia
