// The media player on the private sound server: what it plays shows as a stream of the server that
// is not paused, and its position moves. Media files are made at test time.
#include "platform/media/MediaPlayer.h"
#include "media/SoundServer.h"
#include "media/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

using namespace platform;
using testmedia::Eventually;
using testmedia::PlayingStreams;
using testmedia::Streams;

namespace {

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
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"text.mp3", "unrecognized file format"}, {"empty.wav", "unrecognized file format"},
        {"missing.wav", "loading failed"},        {"folder", "unrecognized file format"},
        {"missing.m3u", "loading failed"},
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

TEST_F(MediaPlayer, GivesUpOnAFileThatNeverLoads) {
    // A pipe that nobody writes to blocks its reader.
    const QByteArray fifo = QFile::encodeName(Path("never.wav"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    try {
        Open("never.wav");
        ADD_FAILURE() << "opened";
    } catch (const EMediaError& error) {
        EXPECT_STREQ(error.what(), "timeout");
    }
    StartLongTone();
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
