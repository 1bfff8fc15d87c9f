#include "platform/media/MediaPlayer.h"

#include "platform/media/MpvLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <QMetaObject>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

namespace platform {

namespace {

// Headless, and nothing from the user's mpv set-up: no configuration, no user scripts, no
// downloaders. Outputs are a list: the first that works wins (PulseAudio also serves PipeWire).
// None of its built-in scripts either (load-scripts leaves those on), and no network: every entry
// it loads passes the on_load hook (CheckEntry), and whatever a file names inside itself (an edit
// list's sources, a format's nested streams) may only be a local file. A playlist's lines are
// names in the system's own bytes, taken as they are: since 0.37 libmpv otherwise guesses a code
// page for a line that is not valid UTF-8 and converts it, and the entry then names no file.
constexpr std::pair<const char*, const char*> Options[] = {
    {"vid", "no"},
    {"config", "no"},
    {"load-scripts", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"osc", "no"},
    {"input-default-bindings", "no"},
    {"ytdl", "no"},
    {"stream-lavf-o", "protocol_whitelist=file"},
    {"demuxer-lavf-o", "protocol_whitelist=file"},
    {"terminal", "no"},
    {"idle", "yes"},
    {"ao", "pulse,alsa"},
    {"metadata-codepage", "utf-8"},
};

// Nested playlists deeper than this are a loop or an attack, not a collection.
constexpr int MostExpansions = 32;
// What a refused entry is opened as instead: a name that fails at once, without touching a file.
constexpr const char* Refused = "/dev/null/refused";
constexpr const char* RefusedText = "not a regular local file";

// A regular file (or a link to one) named by an absolute path; any URL, a directory, a FIFO or a
// device is not. A missing file may go on to fail as missing: opening it touches nothing.
bool IsRegularLocalFile(const char* name) {
    struct stat info = {};
    if (name[0] != '/')
        return false;
    return stat(name, &info) == 0 ? S_ISREG(info.st_mode) : errno == ENOENT;
}

// The path with links and dots resolved, in the system's own bytes; empty for a missing file.
QByteArray CanonicalPath(const char* name) {
    const std::unique_ptr<char, decltype(&std::free)> path(realpath(name, nullptr), &std::free);
    return path ? QByteArray(path.get()) : QByteArray();
}

// The one entry of the directory whose name Qt reads as this name, or nothing.
QByteArray EntryReadAs(const QByteArray& dir, const QString& name) {
    QByteArray found;
    int matches = 0;
    if (DIR* entries = opendir(dir.isEmpty() ? "/" : dir.constData())) {
        while (const dirent* entry = readdir(entries))
            if (QFile::decodeName(entry->d_name) == name) {
                found = entry->d_name;
                ++matches;
            }
        closedir(entries);
    }
    return matches == 1 ? found : QByteArray();
}

// An absolute path in the system's own bytes. Qt reads a name that is not valid UTF-8 with U+FFFD
// for each invalid byte, and writing that back names no file: each part of such a path that is
// missing is then taken from the one entry of its directory that Qt reads as that part.
QByteArray NativePath(const QString& absolutePath) {
    const QByteArray path = QFile::encodeName(absolutePath);
    struct stat info = {};
    if (lstat(path.constData(), &info) == 0 || errno != ENOENT)
        return path;
    QByteArray native;
    for (const QString& part : absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QByteArray name = QFile::encodeName(part);
        if (lstat(QByteArray(native + '/' + name).constData(), &info) != 0)
            if (const QByteArray entry = EntryReadAs(native, part); !entry.isEmpty())
                name = entry;
        native += '/' + name;
    }
    return native;
}

void Check(int error) {
    if (error < 0)
        throw EMediaError(Mpv().ErrorString(error));
}

std::int64_t EntryId(const mpv_node& result) {
    if (result.format == MPV_FORMAT_NODE_MAP)
        for (int i = 0; i < result.u.list->num; ++i)
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0)
                return result.u.list->values[i].u.int64;
    return 0;
}

} // namespace

void TMediaPlayer::HandleDeleter::operator()(mpv_handle* handle) const {
    Mpv().TerminateDestroy(handle);
}

TMediaPlayer::TMediaPlayer(QWidget* parent) : QWidget(parent) {
    hide();
}

// No wake-up reaches the widget once it goes; destroying the handle ends playing and waits for
// libmpv's threads.
TMediaPlayer::~TMediaPlayer() {
    if (fHandle)
        Mpv().SetWakeupCallback(fHandle.get(), nullptr, nullptr);
}

// Made for the first file, with libmpv loaded then; a player that fails half-made is destroyed,
// and the next Open makes one again.
void TMediaPlayer::Make() {
    const MpvLibrary& mpv = Mpv();
    std::unique_ptr<mpv_handle, HandleDeleter> handle(mpv.Create());
    if (!handle)
        Check(MPV_ERROR_NOMEM);
    for (const auto& [name, value] : Options)
        Check(mpv.SetOptionString(handle.get(), name, value));
    Check(mpv.SetOptionString(handle.get(), "audio-client-name",
                              QCoreApplication::applicationName().toUtf8().constData()));
    Check(mpv.Initialize(handle.get()));
    Check(mpv.HookAdd(handle.get(), 0, "on_load", 0));
    // A hook holds libmpv up until it is answered, also while a playlist plays on: libmpv's thread
    // wakes the UI thread, which answers.
    mpv.SetWakeupCallback(
        handle.get(),
        [](void* player) {
            auto* self = static_cast<TMediaPlayer*>(player);
            if (!self->fWakeupPosted.exchange(true))
                QMetaObject::invokeMethod(
                    self, [self] { self->DrainEvents(); }, Qt::QueuedConnection);
        },
        this);
    fHandle = std::move(handle);
}

void TMediaPlayer::Open() {
    if (!fHandle)
        Make();
    Close();
    const QFileInfo file(fFileName);
    fExpanded.clear();
    // Made absolute, a name never reads as a protocol ("av://...").
    Load(NativePath(file.absoluteFilePath()));
}

void TMediaPlayer::Load(const QByteArray& path) {
    // Paused, so that nothing sounds before Play.
    int paused = 1;
    Mpv().SetProperty(fHandle.get(), "pause", MPV_FORMAT_FLAG, &paused);
    // The path is an argument of its own: no file name can change what the command does.
    const char* command[] = {"loadfile", path.constData(), "replace", nullptr};
    mpv_node result;
    if (const int error = Mpv().CommandRet(fHandle.get(), command, &result); error < 0)
        Fail(Mpv().ErrorString(error));
    const std::int64_t entry = EntryId(result);
    Mpv().FreeNodeContents(&result);
    AwaitLoaded(entry);
}

// Waits until the file, or an entry of the playlist it turns out to be, has loaded. libmpv goes on
// to the next entry when one fails, so only when every entry has failed does the wait end with the
// last failure. Events are told apart by playlist entry: those of earlier files may still be
// queued.
void TMediaPlayer::AwaitLoaded(std::int64_t entry) {
    std::set<std::int64_t> pending{entry};
    std::int64_t started = 0;
    const auto deadline = std::chrono::steady_clock::now() + OpenTimeout;
    for (;;) {
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        if (left.count() <= 0)
            Fail("it did not finish loading in time (timeout)");
        const mpv_event* event = Mpv().WaitEvent(fHandle.get(), left.count());
        HandleEvent(*event);
        if (event->event_id == MPV_EVENT_START_FILE) {
            started = static_cast<const mpv_event_start_file*>(event->data)->playlist_entry_id;
        } else if (event->event_id == MPV_EVENT_FILE_LOADED) {
            if (pending.count(started))
                return;
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            if (pending.erase(end->playlist_entry_id) == 0)
                continue;
            if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
                if (int(fExpanded.size()) > MostExpansions)
                    Fail("playlists nested too deep");
                for (int i = 0; i < end->playlist_insert_num_entries; ++i)
                    pending.insert(end->playlist_insert_id + i);
            }
            if (pending.empty())
                Fail(fRefusedEntry == end->playlist_entry_id ? RefusedText
                     : end->reason == MPV_END_FILE_REASON_ERROR
                         ? Mpv().ErrorString(end->error)
                         : Mpv().ErrorString(MPV_ERROR_NOTHING_TO_PLAY));
        }
    }
}

// What every event needs, whoever waits: answering the load hook, and noting which playlists
// have been expanded, so that one that lists itself (by any path) is not expanded again.
void TMediaPlayer::HandleEvent(const mpv_event& event) {
    if (event.event_id == MPV_EVENT_START_FILE) {
        fLoadingEntry = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
    } else if (event.event_id == MPV_EVENT_HOOK) {
        CheckEntry(static_cast<const mpv_event_hook*>(event.data)->id);
    } else if (event.event_id == MPV_EVENT_END_FILE) {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (end->reason == MPV_END_FILE_REASON_REDIRECT && end->playlist_entry_id == fLoadingEntry)
            fExpanded.insert(fLoadingPath);
    }
}

// Before libmpv opens an entry (the chosen file, a playlist's entry, a nested playlist): only a
// regular local file that is no playlist already expanded may open; anything else is swapped for
// a name that fails at once, so that libmpv skips it as a missing entry. Since 0.41 libmpv shows
// the name resolved, and for a path through ".." that does not resolve neither shows nor takes
// one: such a path names nothing to open and fails as a missing file, as on earlier versions.
void TMediaPlayer::CheckEntry(std::uint64_t hook) {
    const MpvLibrary& mpv = Mpv();
    char* name = mpv.GetPropertyString(fHandle.get(), "stream-open-filename");
    const bool shown = name != nullptr;
    const bool regular = shown && IsRegularLocalFile(name);
    fLoadingPath = regular ? CanonicalPath(name) : QByteArray();
    mpv.Free(name);
    if (shown &&
        (!regular || fExpanded.count(fLoadingPath) || int(fExpanded.size()) > MostExpansions)) {
        fRefusedEntry = fLoadingEntry;
        mpv.SetPropertyString(fHandle.get(), "stream-open-filename", Refused);
    }
    mpv.HookContinue(fHandle.get(), hook);
}

void TMediaPlayer::Fail(const char* text) {
    Close();
    throw EMediaError(QFileInfo(fFileName).fileName().toStdString() + ": " + text);
}

void TMediaPlayer::Play() {
    if (!fHandle)
        return;
    DrainEvents();
    // Both fail harmlessly when nothing is open.
    const char* rewind[] = {"seek", "0", "absolute", nullptr};
    Mpv().Command(fHandle.get(), rewind);
    int paused = 0;
    Mpv().SetProperty(fHandle.get(), "pause", MPV_FORMAT_FLAG, &paused);
}

void TMediaPlayer::Close() {
    if (!fHandle)
        return;
    DrainEvents();
    const char* stop[] = {"stop", nullptr};
    Mpv().Command(fHandle.get(), stop);
}

std::int64_t TMediaPlayer::Position() const {
    double seconds = 0;
    if (!fHandle || Mpv().GetProperty(fHandle.get(), "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0)
        return 0;
    // Right after a load libmpv can report a little before the start; nothing plays before 0.
    return std::max<std::int64_t>(0, std::llround(seconds * 1000));
}

// Events are only waited for while opening; whatever else libmpv reports is dropped here so that
// its queue never fills.
void TMediaPlayer::DrainEvents() {
    fWakeupPosted = false;
    for (;;) {
        const mpv_event* event = Mpv().WaitEvent(fHandle.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        HandleEvent(*event);
    }
}

} // namespace platform
