// The mixer route probe. About a second after start-up, and a second after every run that found
// nothing, it sets the mixer's stereo source lines to a fixed volume, unmuted, and tries the
// recording side's "MONO MIXER" line: routed at full volume for a quarter of a second while the
// capture keeps running, it counts as found when the input-peak memory then shows signal.
#include "VuUnit.h"

#include "platform/mixer/AudioMixer.h"
#include "platform/mixer/TickCount.h"
#include "platform/widgets/Application.h"

#include <QTimer>

#include <chrono>
#include <cstring>
#include <string_view>

using namespace platform;

namespace {

constexpr std::string_view kCandidateName = "MONO MIXER";
constexpr std::uint32_t kCandidateDestination = 1;
constexpr int kStereoVolume = 42600;
constexpr int kTrialVolume = 65535;
constexpr std::uint32_t kTrialMs = 250;
constexpr double kSignalPeak = 30;

// The name is compared whole, upper-cased in the letters a to z only.
bool IsCandidateName(const char (&name)[64]) {
    const std::size_t length = strnlen(name, sizeof name);
    if (length != kCandidateName.size())
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != kCandidateName[i])
            return false;
    }
    return true;
}

} // namespace

void TVuForm::TestTimerTimer(QObject*) {
    try {
        TestTimer->stop();
        if (FMixerFound == 0 && FInputPeak < kSignalPeak)
            InitMixer();
    } catch (...) {
        // The chain of runs ends quietly.
    }
}

void TVuForm::InitMixer() {
    auto* mixer = new TAudioMixer(this);
    // One walk for each mixer device the system reports; each goes over device 0.
    for (int device = 0; device < mixer->DeviceCount(); ++device)
        WalkMixerLines(*mixer);
    if (FMixerFound == 0)
        TestTimer->start();
    else
        TestTimer->stop();
    delete mixer;
}

// A failure outside one line's handling ends the walk; one inside it skips only that line.
void TVuForm::WalkMixerLines(TAudioMixer& mixer) {
    try {
        const TMixerDestinations& destinations = mixer.Destinations();
        const int destinationCount = destinations.Count();
        for (int d = 0; d < destinationCount; ++d) {
            const TMixerConnections& connections = destinations.Item(d)->Connections();
            const int connectionCount = connections.Count();
            for (int c = 0; c < connectionCount; ++c) {
                try {
                    HandleMixerLine(mixer, d, c);
                } catch (...) {
                }
            }
        }
    } catch (...) {
    }
}

void TVuForm::HandleMixerLine(TAudioMixer& mixer, int d, int c) {
    int left = 0, right = 0, mute = 0;
    bool stereo = false, volumeUnavailable = true, muteUnavailable = true, muteIsSelection = false;
    mixer.ReadLineVolume(d, c, left, right, mute, stereo, volumeUnavailable, muteUnavailable,
                         muteIsSelection);
    if (stereo && !volumeUnavailable)
        mixer.WriteLineVolume(d, c, kStereoVolume, kStereoVolume, 0);
    if (FMixerFound != 0)
        return;

    const MIXERLINE& line = mixer.Destinations().Item(d)->Connections().Item(c)->Line();
    if (!IsCandidateName(line.szName) || line.dwDestination != kCandidateDestination ||
        line.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_ANALOG)
        return;
    TryMixerLine(mixer, d, c);
}

// The capture keeps running while the line is routed: its buffers raise the input-peak memory
// from inside the wait, which is what the trial looks at afterwards. The write counts toward the
// trial's time.
void TVuForm::TryMixerLine(TAudioMixer& mixer, int d, int c) {
    const std::uint32_t start = GetTickCount();
    mixer.WriteLineVolume(d, c, kTrialVolume, kTrialVolume, 1);
    const std::uint32_t spent = GetTickCount() - start;
    if (spent < kTrialMs)
        TApplication::ProcessMessagesFor(std::chrono::milliseconds(kTrialMs - spent));
    if (FInputPeak > kSignalPeak) {
        mixer.WriteLineVolume(d, c, 0, 0, 1);
        FMixerFound = -1;
    } else {
        mixer.WriteLineVolume(d, c, 0, 0, 0);
    }
}
