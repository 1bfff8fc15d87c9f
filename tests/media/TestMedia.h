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

// Files of the given kinds (extensions: "mp3", "wmv", "s3m", ...), each written as dir/name.kind
// and holding a tone of `seconds` (a tracker module always lasts about 8 s). Video kinds carry a
// tiny picture stream too.
void WriteMedia(const QString& dir, const QString& name, const QStringList& kinds, double seconds);

// Playlists of the given entries, as m3u or pls.
void WriteM3u(const QString& path, const QStringList& entries);
void WritePls(const QString& path, const QStringList& entries);

} // namespace testmedia
