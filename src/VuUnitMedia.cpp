// The window's media services: a hidden player for a file chosen in the open dialog, and the
// output volume that the slider sets.
#include "VuUnit.h"

#include "platform/media/MediaPlayer.h"
#include "platform/mixer/WaveOut.h"
#include "platform/widgets/OpenDialog.h"
#include "platform/widgets/TrackBar.h"

using namespace platform;

void TVuForm::CreateOpenDialog() {
    OpenDialog = new TOpenDialog(this);
    OpenDialog->SetFilter(property("OpenDialogFilter").toString());
    OpenDialog->SetOptions(TOpenDialog::ofHideReadOnly | TOpenDialog::ofAllowMultiSelect);
}

// The slider shows the output volume read at start-up, by its left channel; setting its position
// raises no change, so starting writes no volume. The player is a hidden widget until the first
// file is opened: only then does it load libmpv.
void TVuForm::MediaStartUp() {
    FPlayer = new TMediaPlayer(this);
    FPlayer->setVisible(false);
    // A read that fails leaves the cell as it was: the slider then starts at 0.
    waveOutGetVolume(0, &FVolumeCell);
    FVolume = FVolumeCell;
    VolumeBar->SetPosition(static_cast<int>((FVolume & 0xFFFF) / (0xFFFF / VolumeBar->Max())));
}

// Freeing the player stops whatever plays, before the components (and capture) go.
void TVuForm::MediaCleanUp() {
    delete FPlayer;
    FPlayer = nullptr;
}

// A file that cannot be opened throws the media layer's own text, which the application shows; so
// does a media library that cannot be loaded when the first file is opened.
void TVuForm::OpenBtnClick(QObject*) {
    if (!OpenDialog->Execute())
        return;
    FPlayer->SetFileName(OpenDialog->FileName());
    FPlayer->Open();
    FPlayer->Play();
}

// Both channels get the same value; the loudest step is 0xFFDC, not 0xFFFF.
void TVuForm::VolumeBarChange(QObject*) {
    const std::uint32_t step = 0xFFFF / static_cast<std::uint32_t>(VolumeBar->Max());
    const std::uint32_t v = step * static_cast<std::uint32_t>(VolumeBar->Position());
    FVolume = v * 65536;
    FVolume = FVolume + v;
    waveOutSetVolume(0, FVolume);
}
