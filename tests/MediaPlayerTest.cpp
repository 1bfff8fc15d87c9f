// The media player on the private sound server: what it plays shows as a stream of the server that
// is not paused, and its position moves. Media files are made at test time.
#include "platform/media/MediaPlayer.h"
#include "Pump.h"
#include "media/ChildRun.h"
#include "media/SoundServer.h"
#include "media/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;
using testmedia::PlayingStreams;
using testmedia::Streams;

namespace {

// The player answers libmpv on the UI thread (a playlist's next entry waits for that): waits run
// the event loop, as the window's would.
bool Eventually(const std::function<bool()>& condition) {
    return Pump(condition);
}

class MediaPlayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!testmedia::HasSoundServer())
            return;
        fDir = std::make_unique<QTemporaryDir>();
        testmedia::WriteTone(Path("long.wav"), 30);
        testmedia::WriteTone(Path("short.wav"), 0.5);
    }
    static void TearDownTestSuite() { fDir.reset(); }

    void SetUp() override {
        if (!testmedia::HasSoundServer())
            GTEST_SKIP() << "needs the private sound server (scripts/with-soundserver)";
    }

    static QString Path(const QString& name) { return fDir->filePath(name); }

    void Open(const QString& name) {
        fPlayer.SetFileName(Path(name));
        fPlayer.Open();
    }

    // Sounding: one stream plays on the server and the position has moved.
    bool Sounds() const { return PlayingStreams() == 1 && fPlayer.Position() > 0; }

    void StartLongTone() {
        Open("long.wav");
        fPlayer.Play();
        ASSERT_TRUE(Eventually([this] { return Sounds(); }));
    }

    static inline std::unique_ptr<QTemporaryDir> fDir;
    TMediaPlayer fPlayer;
};

TEST_F(MediaPlayer, IsAHiddenWidgetOfItsParent) {
    QWidget window;
    auto* player = new TMediaPlayer(&window);
    window.show();
    EXPECT_EQ(player->parentWidget(), &window);
    EXPECT_FALSE(player->isVisible());
}

TEST_F(MediaPlayer, OpensPausedAndPlaysOnPlay) {
    Open("long.wav");
    EXPECT_EQ(PlayingStreams(), 0);
    EXPECT_EQ(fPlayer.Position(), 0);
    fPlayer.Play();
    EXPECT_TRUE(Eventually([this] { return Sounds(); }));
}

TEST_F(MediaPlayer, PlayStartsFromTheStart) {
    StartLongTone();
    ASSERT_TRUE(Eventually([this] { return fPlayer.Position() > 500; }));
    fPlayer.Play();
    EXPECT_TRUE(Eventually([this] { return fPlayer.Position() < 500; }));
}

TEST_F(MediaPlayer, OpeningAnotherFileStopsTheFirst) {
    StartLongTone();
    Open("long.wav");
    EXPECT_TRUE(Eventually([] { return PlayingStreams() == 0; }));
    EXPECT_LE(Streams(), 1);
    EXPECT_EQ(fPlayer.Position(), 0);
    fPlayer.Play();
    EXPECT_TRUE(Eventually([this] { return Sounds(); }));
}

TEST_F(MediaPlayer, CloseAndDestructionStopPlaying) {
    StartLongTone();
    fPlayer.Close();
    EXPECT_TRUE(Eventually([] { return PlayingStreams() == 0; }));

    auto player = std::make_unique<TMediaPlayer>();
    player->SetFileName(Path("long.wav"));
    player->Open();
    player->Play();
    ASSERT_TRUE(Eventually([] { return PlayingStreams() == 1; }));
    player.reset();
    EXPECT_TRUE(Eventually([] { return Streams() == 0; }));
}

TEST_F(MediaPlayer, AFileThatCannotBeOpenedThrowsItsTextAndLeavesNothingPlaying) {
    testmedia::WriteFile(Path("text.mp3"), "not a media file\n");
    testmedia::WriteFile(Path("empty.wav"), "");
    QDir(fDir->path()).mkpath("folder");
    testmedia::WriteTone(Path("folder/inside.wav"), 1);
    testmedia::WriteM3u(Path("missing.m3u"), {"missing1.wav", "missing2.wav"});
    testmedia::WriteM3u(Path("dotdot.m3u"), {"folder/../missing.wav"});
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"text.mp3", "text.mp3: unrecognized file format"},
        {"empty.wav", "empty.wav: unrecognized file format"},
        {"missing.wav", "missing.wav: loading failed"},
        {"folder", "folder: not a regular local file"},
        {"missing.m3u", "missing.m3u: loading failed"},
        {"dotdot.m3u", "dotdot.m3u: loading failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartLongTone();
        try {
            Open(c.name);
            ADD_FAILURE() << "opened";
        } catch (const EMediaError& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
        EXPECT_TRUE(Eventually([] { return PlayingStreams() == 0; }));
        EXPECT_EQ(fPlayer.Position(), 0);
    }
}

// A pipe that nobody writes to would block its reader: it is refused before anything opens it.
TEST_F(MediaPlayer, RefusesAFifo) {
    const QByteArray fifo = QFile::encodeName(Path("never.wav"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    try {
        Open("never.wav");
        ADD_FAILURE() << "opened";
    } catch (const EMediaError& error) {
        EXPECT_STREQ(error.what(), "never.wav: not a regular local file");
    }
    StartLongTone();
}

// A listener on a local port, for the whole test: no entry of any file may reach it.
class Listener {
public:
    Listener() : fSocket(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(fSocket, 16) == 0 &&
            getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            fPort = ntohs(address.sin_port);
    }
    ~Listener() { close(fSocket); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool Listening() const { return fPort != 0; }
    QString Url(const char* scheme) const {
        return QString("%1://127.0.0.1:%2/x").arg(scheme).arg(fPort);
    }
    // Connections that arrived, after half a second more for a late one.
    int Connections() const {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int count = 0;
        for (int client; (client = accept(fSocket, nullptr, nullptr)) >= 0; ++count)
            close(client);
        return count;
    }

private:
    int fSocket;
    int fPort = 0;
};

// Only regular local files open: URLs, a directory, a FIFO and edit lists naming a URL are refused
// or skipped without any I/O to them; the local entries of a playlist still play.
TEST_F(MediaPlayer, OpensOnlyLocalFilesWhateverAFileNames) {
    Listener listener;
    ASSERT_TRUE(listener.Listening());
    ASSERT_EQ(mkfifo(QFile::encodeName(Path("pipe.wav")).constData(), 0600), 0);
    QDir(fDir->path()).mkpath("songs");
    testmedia::WriteTone(Path("songs/inside.wav"), 1);
    testmedia::WriteFile(Path("edl.mp3"), "# mpv EDL v0\n" + listener.Url("http").toUtf8() + "\n");
    testmedia::WriteM3u(Path("http.m3u"), {listener.Url("http")});
    testmedia::WriteM3u(Path("rtsp.m3u"), {listener.Url("rtsp")});
    testmedia::WritePls(Path("http.pls"), {listener.Url("http")});
    testmedia::WriteM3u(Path("dir.m3u"), {"songs"});
    testmedia::WriteM3u(Path("pipe.m3u"), {"pipe.wav"});
    testmedia::WriteM3u(Path("dotdot-pipe.m3u"), {"songs/../pipe.wav"});
    testmedia::WriteM3u(Path("mixed.m3u"),
                        {listener.Url("http"), "edl.mp3", "songs", "pipe.wav", "long.wav"});
    const char* refused[] = {"http.m3u", "rtsp.m3u",        "http.pls", "dir.m3u",
                             "pipe.m3u", "dotdot-pipe.m3u", "edl.mp3"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Open(name), EMediaError);
    }
    Open("mixed.m3u");
    fPlayer.Play();
    EXPECT_TRUE(Eventually([this] { return Sounds(); }));
    EXPECT_EQ(listener.Connections(), 0);
}

// A playlist that lists itself, directly or through another path, or a chain of them, ends in
// the error box within the wait, and a nested playlist whose entries all fail does not end the
// open while the outer playlist has more.
TEST_F(MediaPlayer, NestedPlaylistsEndAndFailedOnesAreSkipped) {
    testmedia::WriteM3u(Path("self.m3u"), {"self.m3u"});
    testmedia::WriteM3u(Path("proc.m3u"), {"/proc/self/root" + Path("proc.m3u")});
    for (int i = 0; i < 100; ++i)
        testmedia::WriteM3u(Path(QString("chain%1.m3u").arg(i)),
                            {QString("chain%1.m3u").arg(i + 1)});
    for (const char* name : {"self.m3u", "proc.m3u", "chain0.m3u"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Open(name), EMediaError);
    }
    testmedia::WriteM3u(Path("broken.m3u"), {"missing1.wav", "missing2.wav"});
    testmedia::WriteM3u(Path("outer.m3u"), {"broken.m3u", "long.wav"});
    Open("outer.m3u");
    fPlayer.Play();
    EXPECT_TRUE(Eventually([this] { return Sounds(); }));
}

// Files named by their bytes, removed so when it ends: Qt, reading such names with U+FFFD, cannot
// remove them with the temporary folder.
class NativeNames {
public:
    NativeNames() = default;
    ~NativeNames() {
        for (auto path = fPaths.rbegin(); path != fPaths.rend(); ++path)
            std::remove(path->c_str());
    }
    NativeNames(const NativeNames&) = delete;
    NativeNames& operator=(const NativeNames&) = delete;

    const char* Add(std::string path) { return fPaths.emplace_back(std::move(path)).c_str(); }

private:
    std::vector<std::string> fPaths;
};

// Names that are not valid UTF-8 reach the player as Qt reads them, with U+FFFD for the invalid
// byte: such a file opens and plays, and so does such a playlist in such a folder, listing one
// by its bytes.
TEST_F(MediaPlayer, OpensAndPlaysFilesWhoseNamesAreNotUtf8) {
    const std::string dir = QFile::encodeName(fDir->path()).toStdString();
    NativeNames names;
    testmedia::WriteTone(Path("tone.wav"), 30);
    ASSERT_EQ(rename((dir + "/tone.wav").c_str(), names.Add(dir + "/tone-\xff.wav")), 0);
    ASSERT_EQ(mkdir(names.Add(dir + "/lists-\xfe"), 0700), 0);
    testmedia::WriteFile(Path("list.m3u"), "../tone-\xff.wav\n");
    ASSERT_EQ(rename((dir + "/list.m3u").c_str(), names.Add(dir + "/lists-\xfe/list-\xff.m3u")), 0);
    for (const std::string name : {"/tone-\xff.wav", "/lists-\xfe/list-\xff.m3u"}) {
        SCOPED_TRACE(name);
        const QByteArray path = QByteArray::fromStdString(dir + name);
        fPlayer.SetFileName(QFile::decodeName(path));
        ASSERT_NE(QFile::encodeName(fPlayer.FileName()), path);
        fPlayer.Open();
        fPlayer.Play();
        EXPECT_TRUE(Eventually([this] { return Sounds(); }));
    }
}

TEST_F(MediaPlayer, PlaylistsPlayOnFromTheirFirstEntry) {
    testmedia::WriteM3u(Path("list.m3u"), {"short.wav", "long.wav"});
    testmedia::WritePls(Path("list.pls"), {"short.wav", "long.wav"});
    testmedia::WriteM3u(Path("skip.m3u"), {"missing.wav", "long.wav"});
    for (const char* name : {"list.m3u", "list.pls", "skip.m3u"}) {
        SCOPED_TRACE(name);
        Open(name);
        fPlayer.Play();
        // Past the short first entry's length: playing the next one.
        EXPECT_TRUE(Eventually([this] { return Sounds() && fPlayer.Position() > 1000; }));
    }
}

// Every kind of the open dialog's filter that the media layer here decodes and that can be made
// here. The others: cda (a CD track's stub), mid and rmi (no MIDI synthesiser), mjf, wux, mvw (no
// decoder), asx, wax, wmx (no ASX playlist reader), avs (AviSynth scripts), ifo (needs a DVD's
// folder), mp1 (decodes, but no encoder here to make one).
const QStringList Kinds{"mp3", "mp2", "wav", "wma", "aif", "voc", "snd", "avi", "mov",
                        "mpg", "mpe", "wmv", "mod", "s3m", "stm", "mtm", "ult"};

class MediaKinds : public MediaPlayer, public ::testing::WithParamInterface<QString> {
protected:
    static void SetUpTestSuite() {
        MediaPlayer::SetUpTestSuite();
        if (fDir)
            testmedia::WriteMedia(fDir->path(), "kind", Kinds, 3);
    }
};

TEST_P(MediaKinds, OpenAndPlay) {
    Open("kind." + GetParam());
    fPlayer.Play();
    EXPECT_TRUE(Eventually([this] { return Sounds(); }));
}

INSTANTIATE_TEST_SUITE_P(AllSupportedTypes, MediaKinds, ::testing::ValuesIn(Kinds),
                         [](const auto& info) { return info.param.toStdString(); });

TEST_F(MediaPlayer, LoadsItsLibraryWhenTheFirstFileIsOpened) {
    QString output;
    EXPECT_TRUE(
        testmedia::RunChild("MediaPlayerAlone.*", QProcessEnvironment::systemEnvironment(), output))
        << output.toStdString();
}

// Runs only in the child of the test above, where nothing has loaded libmpv yet: a player that
// has opened nothing plays, closes and tells its position without it.
TEST(MediaPlayerAlone, LoadsItsLibraryWhenTheFirstFileIsOpened) {
    if (!testmedia::IsChildRun())
        GTEST_SKIP() << "run by MediaPlayer.LoadsItsLibraryWhenTheFirstFileIsOpened";
    QTemporaryDir dir;
    testmedia::WriteTone(dir.filePath("tone.wav"), 30);
    TMediaPlayer player;
    player.Play();
    player.Close();
    EXPECT_EQ(player.Position(), 0);
    EXPECT_FALSE(testmedia::IsMapped("libmpv.so.2"));
    player.SetFileName(dir.filePath("tone.wav"));
    player.Open();
    EXPECT_TRUE(testmedia::IsMapped("libmpv.so.2"));
    player.Play();
    EXPECT_TRUE(Eventually([&player] { return PlayingStreams() == 1 && player.Position() > 0; }));
}

TEST_F(MediaPlayer, OpensAndPlaysWhereNoServerIsReachable) {
    QString output;
    EXPECT_TRUE(testmedia::RunWithoutSoundServer("MediaPlayerWithoutServer.*", output))
        << output.toStdString();
}

// Runs only in the child of the test above: the file loads, and playing cannot start, silently.
TEST(MediaPlayerWithoutServer, OpensAndPlaysSilently) {
    if (!testmedia::IsWithoutSoundServer())
        GTEST_SKIP() << "run by MediaPlayer.OpensAndPlaysWhereNoServerIsReachable";
    QTemporaryDir dir;
    testmedia::WriteTone(dir.filePath("tone.wav"), 1);
    TMediaPlayer player;
    player.SetFileName(dir.filePath("tone.wav"));
    EXPECT_NO_THROW(player.Open());
    EXPECT_NO_THROW(player.Play());
}

} // namespace
