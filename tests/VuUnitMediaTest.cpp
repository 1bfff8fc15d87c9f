// The window's media services on the private sound server: the open dialog, the hidden player and
// the output volume.
#include "Pump.h"
#include "VuFormInspector.h"
#include "VuMeter.h"
#include "VuUnit.h"
#include "media/ChildRun.h"
#include "media/SoundServer.h"
#include "media/TestMedia.h"
#include "platform/mixer/WaveOut.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Gauge.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/OpenDialog.h"
#include "platform/widgets/TrackBar.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform;

namespace {

constexpr long kFullSink = 65536; // the server's 100 %

class VuFormMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testmedia::HasSoundServer())
            GTEST_SKIP() << "needs the private sound server (scripts/with-soundserver)";
        testmedia::SetSinkVolume(kFullSink, kFullSink);
        form = std::make_unique<TVuForm>();
    }
    VuFormInspector State() { return {*form}; }

    // Clicks the open hotspot and, inside the dialog's own loop, chooses these files (or
    // cancels). Whatever box follows is read and closed.
    void Open(const QStringList& files) {
        QTimer::singleShot(0, [this, files] {
            QFileDialog* dialog = form->OpenDialog->Dialog();
            ASSERT_NE(dialog, nullptr);
            if (files.isEmpty())
                return dialog->reject();
            QStringList quoted;
            for (const QString& file : files)
                quoted << '"' + QFileInfo(file).fileName() + '"';
            dialog->setDirectory(QFileInfo(files[0]).absolutePath());
            dialog->selectFile(quoted.join(' '));
            static_cast<QDialog*>(dialog)->accept();
            QTimer::singleShot(0, [this] { CloseErrorBox(); });
        });
        form->OpenBtnClick(form->OpenBtn);
    }
    void CloseErrorBox() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            boxTitle = box->windowTitle();
            boxText = box->text();
            box->accept();
        }
    }
    // What the program does with a handler's exception, as the application object would.
    void OpenThroughTheApplication(const QStringList& files) {
        try {
            Open(files);
        } catch (const std::exception& error) {
            QTimer::singleShot(0, [this] { CloseErrorBox(); });
            TApplication* application = platform::Application();
            ASSERT_NE(application, nullptr);
            application->HandleException(&error);
        }
    }
    QString Tone(const QString& name) {
        const QString path = dir.filePath(name);
        testmedia::WriteTone(path, 4);
        return path;
    }

    QTemporaryDir dir;
    std::unique_ptr<TVuForm> form;
    int boxes = 0;
    QString boxTitle, boxText;
};

TEST_F(VuFormMediaTest, TheDialogOffersTheNineKindsInOrder) {
    const QStringList entries = form->OpenDialog->Filter().split('|');
    ASSERT_EQ(entries.size(), 18);
    const QStringList descriptions{"All Supported Types",
                                   "Playlist Files (m3u pls asx wax wux wmx)",
                                   "MPEG Audio Files (mp1 mp2 mp3)",
                                   "Windows Media Audio Files (wma)",
                                   "Waveform Audio Files (wav)",
                                   "CDDA Audio Tracks (cda)",
                                   "Midi Audio Files (mid)",
                                   "Video (avi avs mvw wmv mov mpe)",
                                   "All files (*.*)"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(entries[2 * i], descriptions[i]);
    EXPECT_EQ(entries[1], "*.mp3;*.wav;*.cda;*.wma;*.aif;*.mid;*.voc;*.s3m;*.stm;*.snd;*.mod;"
                          "*.mtm;*.ult;*.mjf;*.rmi;*.avi;*.mov;*.mpg;*.wmv;*.m3u;*.pls; "
                          "*.asx;*.wax;*.wux");
    EXPECT_EQ(entries[15], "*.avi;*.avs;*.mov;*.mvw;*.wmv;*.mpg;*.mpe;*.ifo");
    EXPECT_EQ(form->OpenDialog->NameFilters().value(4), "Waveform Audio Files (wav) (*.wav)");
}

TEST_F(VuFormMediaTest, AChosenFilePlaysAndItsLevelReachesTheGauges) {
    Open({Tone("first.wav"), Tone("second.wav"), Tone("third.wav")});
    EXPECT_TRUE(Pump([] { return testmedia::PlayingStreams() == 1; }));
    // The tone peaks at -6 dB: half of full scale, 50 of the gauge's 80.
    EXPECT_TRUE(Pump([this] { return form->Meter1->Progress() == 50; }));
    EXPECT_EQ(form->Meter2->Progress(), 50);
    EXPECT_GE(State().InputPeak(), 50);

    // Closing the window stops the playing first; nothing is left playing.
    form.reset();
    EXPECT_TRUE(Pump([] { return testmedia::PlayingStreams() == 0; }));
}

TEST_F(VuFormMediaTest, AFileThatCannotBeOpenedGivesOneErrorBoxAndNothingPlays) {
    Open({Tone("playing.wav")});
    ASSERT_TRUE(Pump([] { return testmedia::PlayingStreams() == 1; }));
    const QString text = dir.filePath("notes.txt");
    testmedia::WriteFile(text, "not a sound\n");
    OpenThroughTheApplication({text});
    EXPECT_EQ(boxTitle, "Tonvale");
    EXPECT_EQ(boxText, "notes.txt: unrecognized file format");
    EXPECT_TRUE(Pump([] { return testmedia::PlayingStreams() == 0; }));
}

// What needs a process in which nothing has loaded libmpv yet: each test runs in a child run of
// this program, started by the test of the same name in VuFormMediaTest.
class VuFormMediaAlone : public VuFormMediaTest {
protected:
    void SetUp() override {
        if (!testmedia::IsChildRun())
            GTEST_SKIP() << "run in a child of its own by VuFormMediaTest";
        VuFormMediaTest::SetUp();
    }
};

TEST_F(VuFormMediaTest, TheMediaLibraryLoadsWhenTheFirstFileIsOpened) {
    QString output;
    EXPECT_TRUE(testmedia::RunChild("VuFormMediaAlone.TheMediaLibraryLoadsWhenTheFirstFileIsOpened",
                                    QProcessEnvironment::systemEnvironment(), output))
        << output.toStdString();
}

// The window meters, and the open dialog comes and goes, without libmpv; the first file loads it.
TEST_F(VuFormMediaAlone, TheMediaLibraryLoadsWhenTheFirstFileIsOpened) {
    form->show();
    Open({});
    EXPECT_FALSE(testmedia::IsMapped("libmpv.so.2"));
    Open({Tone("first.wav")});
    EXPECT_TRUE(testmedia::IsMapped("libmpv.so.2"));
    EXPECT_TRUE(Pump([] { return testmedia::PlayingStreams() == 1; }));
}

// A libmpv.so.2 that cannot be loaded (an empty file) is found first on the library path.
TEST_F(VuFormMediaTest, WithoutTheMediaLibraryOpeningShowsWhatIsMissingAndMeteringGoesOn) {
    QTemporaryDir libraries;
    testmedia::WriteFile(libraries.filePath("libmpv.so.2"), "");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_LIBRARY_PATH", libraries.path());
    QString output;
    EXPECT_TRUE(testmedia::RunChild(
        "VuFormMediaAlone.WithoutTheMediaLibraryOpeningShowsWhatIsMissingAndMeteringGoesOn",
        environment, output))
        << output.toStdString();
}

// Each file opened gives one error box naming the library and the loader's reason; a tone that
// another program plays still reaches the gauges.
TEST_F(VuFormMediaAlone, WithoutTheMediaLibraryOpeningShowsWhatIsMissingAndMeteringGoesOn) {
    const QString library = qEnvironmentVariable("LD_LIBRARY_PATH") + "/libmpv.so.2";
    for (const char* name : {"first.wav", "second.wav"}) {
        SCOPED_TRACE(name);
        OpenThroughTheApplication({Tone(name)});
        EXPECT_EQ(boxTitle, "Tonvale");
        EXPECT_EQ(boxText, "the media library libmpv.so.2 cannot be loaded: " + library +
                               ": file too short");
    }
    EXPECT_EQ(boxes, 2);
    QProcess player;
    player.start("paplay", {Tone("other.wav")});
    EXPECT_TRUE(Pump([this] { return form->Meter1->Progress() == 50; }));
    EXPECT_EQ(form->Meter2->Progress(), 50);
    player.kill();
    player.waitForFinished();
}

TEST_F(VuFormMediaTest, CancellingTheDialogChangesNothing) {
    Open({});
    EXPECT_EQ(testmedia::Streams(), 0);
}

// Start-up places the slider by the left channel and writes nothing.
TEST_F(VuFormMediaTest, TheSliderStartsAtTheOutputVolume) {
    const struct {
        long sink;
        int position;
    } cases[] = {{kFullSink, 50}, {1309, 0}, {1310, 1}, {32768, 25}};
    for (const auto& c : cases) {
        testmedia::SetSinkVolume(c.sink, kFullSink);
        form = std::make_unique<TVuForm>();
        EXPECT_EQ(form->VolumeBar->Position(), c.position) << c.sink;
        EXPECT_EQ(testmedia::SinkVolume(), std::make_pair(c.sink, kFullSink));
    }
}

TEST_F(VuFormMediaTest, TheSliderSetsBothChannels) {
    const struct {
        int position;
        std::uint32_t volume;
    } cases[] = {{0, 0}, {1, 0x051E051E}, {25, 0x7FEE7FEE}, {50, 0xFFDCFFDC}};
    for (const auto& c : cases) {
        form->VolumeBar->SetPosition(c.position);
        form->VolumeBarChange(form->VolumeBar);
        EXPECT_EQ(State().Volume(), c.volume);
        std::uint32_t read = 1;
        EXPECT_EQ(waveOutGetVolume(0, &read), MMSYSERR_NOERROR);
        EXPECT_EQ(read, c.volume) << c.position;
    }
    // A key on the slider is a user's change and reaches the output.
    form->VolumeBar->SetPosition(24);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(form->VolumeBar, &right);
    EXPECT_EQ(State().Volume(), 0x7FEE7FEEu);
}

} // namespace
