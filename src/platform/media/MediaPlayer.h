// platform/media, playing media files.
//
// Media player: a hidden widget that opens a media file by name and plays it in the background,
// over libmpv without video, configuration files, scripts or downloaders, sounding through
// PulseAudio (and so PipeWire) or else ALSA. Contract:
// - The player is made when the first file is opened, and libmpv is loaded then (MpvLibrary):
//   until then nothing of it is mapped. When libmpv cannot be loaded or the player cannot be made,
//   Open throws EMediaError with that text ("the media library libmpv.so.2 cannot be loaded: ...")
//   and the next Open tries again.
// - Open closes whatever was open, which stops it, then loads FileName paused and waits on the
//   calling thread until it has loaded or failed. A failure throws EMediaError with the file's
//   name and libmpv's text ("track.mp3: unrecognized file format", "...: loading failed", ...) and
//   leaves the player closed. A playlist (m3u, pls, nested ones) opens when one of its entries
//   loads.
// - FileName is a name as Qt reads it: one that is not valid UTF-8 (U+FFFD for each invalid byte)
//   opens the file whose name Qt reads so, when its directory holds only one such. A playlist's
//   entries are names in the system's own bytes, valid UTF-8 or not, and open the files so named.
// - Only regular local files are opened: the chosen file and every playlist entry pass libmpv's
//   on_load hook, which refuses a URL of any scheme, a directory, a FIFO or a device before
//   anything opens it ("not a regular local file"; a refused playlist entry is skipped as a
//   missing one), and a playlist that lists itself or nests too deep; nothing a file names inside
//   itself reaches the network.
// - Play starts from the start and returns at once; a failure to start playing stays inside.
//   Playlists go on through their entries; at the end nothing more happens.
// - Close and the destructor stop playing. Before the first Open, Play and Close do nothing.
// Nothing runs on another thread of ours: libmpv's own threads queue events that each call drains.
#pragma once

#include "platform/media/MediaError.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>

struct mpv_handle;
struct mpv_event;

namespace platform {

class TMediaPlayer : public QWidget {
public:
    // Longest wait for a file to load; then Open fails with "timeout".
    static constexpr std::chrono::seconds OpenTimeout{10};

    explicit TMediaPlayer(QWidget* parent = nullptr);
    ~TMediaPlayer() override;

    const QString& FileName() const { return fFileName; }
    void SetFileName(const QString& fileName) { fFileName = fileName; }

    void Open();
    void Play();
    void Close();

    // Playing position in the current file (or playlist entry), in milliseconds; 0 when closed.
    std::int64_t Position() const;

private:
    struct HandleDeleter {
        void operator()(mpv_handle* handle) const;
    };

    void Make();
    void Load(const QByteArray& path);
    void AwaitLoaded(std::int64_t entry);
    void HandleEvent(const mpv_event& event);
    void CheckEntry(std::uint64_t hook);
    void Fail(const char* text);
    void DrainEvents();

    std::unique_ptr<mpv_handle, HandleDeleter> fHandle;
    QString fFileName;
    std::atomic<bool> fWakeupPosted{false};
    std::int64_t fLoadingEntry = 0;
    QByteArray fLoadingPath;         // canonical path of the entry being loaded
    std::int64_t fRefusedEntry = -1; // the last entry the hook refused
    std::set<QByteArray> fExpanded;  // playlists expanded since the last open
};

} // namespace platform
