#include "platform/media/MediaPlayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <mpv/client.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Headless, and nothing from the user's mpv set-up: no configuration, no user scripts, no
// downloaders. Outputs are a list: the first that works wins (PulseAudio also serves PipeWire).
constexpr std::pair<const char*, const char*> Options[] = {
    {"vid", "no"},      {"config", "no"}, {"load-scripts", "no"}, {"ytdl", "no"},
    {"terminal", "no"}, {"idle", "yes"},  {"ao", "pulse,alsa"},
};

void Check(int error) {
    if (error < 0)
        throw EMediaError(mpv_error_string(error));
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
    mpv_terminate_destroy(handle);
}

TMediaPlayer::TMediaPlayer(QWidget* parent) : QWidget(parent) {
    hide();
    // libmpv refuses a locale whose numbers are not written as in C; Qt has set the user's.
    std::setlocale(LC_NUMERIC, "C");
    fHandle.reset(mpv_create());
    if (!fHandle)
        Check(MPV_ERROR_NOMEM);
    for (const auto& [name, value] : Options)
        Check(mpv_set_option_string(fHandle.get(), name, value));
    Check(mpv_set_option_string(fHandle.get(), "audio-client-name",
                                QCoreApplication::applicationName().toUtf8().constData()));
    Check(mpv_initialize(fHandle.get()));
}

// Destroying the handle ends playing and waits for libmpv's threads.
TMediaPlayer::~TMediaPlayer() = default;

void TMediaPlayer::Open() {
    Close();
    const QFileInfo file(fFileName);
    // libmpv would play the files of a directory as a playlist; a directory is no media file.
    if (file.isDir())
        Fail(mpv_error_string(MPV_ERROR_UNKNOWN_FORMAT));
    // Made absolute, a name never reads as a protocol ("av://...").
    Load(QFile::encodeName(file.absoluteFilePath()));
}

void TMediaPlayer::Load(const QByteArray& path) {
    // Paused, so that nothing sounds before Play.
    int paused = 1;
    mpv_set_property(fHandle.get(), "pause", MPV_FORMAT_FLAG, &paused);
    // The path is an argument of its own: no file name can change what the command does.
    const char* command[] = {"loadfile", path.constData(), "replace", nullptr};
    mpv_node result;
    if (const int error = mpv_command_ret(fHandle.get(), command, &result); error < 0)
        Fail(mpv_error_string(error));
    const std::int64_t entry = EntryId(result);
    mpv_free_node_contents(&result);
    AwaitLoaded(entry);
}

// Waits until the file, or an entry of the playlist it turns out to be, has loaded. libmpv goes on
// to the next entry when one fails, so only the failure of the last one ends the wait. Events are
// told apart by playlist entry: those of earlier files may still be queued.
void TMediaPlayer::AwaitLoaded(std::int64_t entry) {
    std::int64_t first = entry;
    std::int64_t last = entry;
    std::int64_t started = 0;
    const auto deadline = std::chrono::steady_clock::now() + OpenTimeout;
    for (;;) {
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        if (left.count() <= 0)
            Fail("timeout");
        const mpv_event* event = mpv_wait_event(fHandle.get(), left.count());
        if (event->event_id == MPV_EVENT_START_FILE) {
            started = static_cast<const mpv_event_start_file*>(event->data)->playlist_entry_id;
        } else if (event->event_id == MPV_EVENT_FILE_LOADED) {
            if (started >= first && started <= last)
                return;
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            if (end->playlist_entry_id < first || end->playlist_entry_id > last)
                continue;
            if (end->reason == MPV_END_FILE_REASON_REDIRECT &&
                end->playlist_insert_num_entries > 0) {
                first = end->playlist_insert_id;
                last = first + end->playlist_insert_num_entries - 1;
            } else if (end->playlist_entry_id == last) {
                Fail(mpv_error_string(end->reason == MPV_END_FILE_REASON_ERROR
                                          ? end->error
                                          : MPV_ERROR_NOTHING_TO_PLAY));
            }
        }
    }
}

void TMediaPlayer::Fail(const char* text) {
    Close();
    throw EMediaError(text);
}

void TMediaPlayer::Play() {
    DrainEvents();
    // Both fail harmlessly when nothing is open.
    const char* rewind[] = {"seek", "0", "absolute", nullptr};
    mpv_command(fHandle.get(), rewind);
    int paused = 0;
    mpv_set_property(fHandle.get(), "pause", MPV_FORMAT_FLAG, &paused);
}

void TMediaPlayer::Close() {
    DrainEvents();
    const char* stop[] = {"stop", nullptr};
    mpv_command(fHandle.get(), stop);
}

std::int64_t TMediaPlayer::Position() const {
    double seconds = 0;
    if (mpv_get_property(fHandle.get(), "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0)
        return 0;
    // Right after a load libmpv can report a little before the start; nothing plays before 0.
    return std::max<std::int64_t>(0, std::llround(seconds * 1000));
}

// Events are only waited for while opening; whatever else libmpv reports is dropped here so that
// its queue never fills.
void TMediaPlayer::DrainEvents() {
    while (mpv_wait_event(fHandle.get(), 0)->event_id != MPV_EVENT_NONE) {
    }
}

} // namespace platform
