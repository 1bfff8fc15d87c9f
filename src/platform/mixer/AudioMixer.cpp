/*
 * Reads and writes the volume and mute of one source line, found by index in the lists that the
 * constructor builds from the open device. The lists hold records only, while values are asked of
 * the device at each call. Reading tries the controls in order until one answers, whereas writing
 * settles on the first suitable control. Without a device the lists are empty, so both public
 * methods return before the private helpers use fDevice, which those do without a check.
 */
#include "platform/mixer/AudioMixer.h"

#include <algorithm>

namespace platform {

namespace {

// Multiple-item controls (per-item values) never serve as a line's volume or mute.
bool IsSingle(const MIXERCONTROL& control, std::uint32_t type) {
    return control.dwControlType == type && !(control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE);
}

// The result points into the list, so it holds only as long as the list does.
const MIXERCONTROL* FirstSingle(const TMixerControls& controls, std::uint32_t type) {
    for (int i = 0; i < controls.Count(); ++i)
        if (IsSingle(*controls.Item(i), type))
            return controls.Item(i);
    return nullptr;
}

// Narrower than the test in ReadSelection, which accepts any control of the list class.
bool IsSelectionList(const MIXERCONTROL& control) {
    return control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX ||
           control.dwControlType == MIXERCONTROL_CONTROLTYPE_MIXER;
}

// Zero items count as one, which also keeps the division in WriteSelection away from zero.
std::uint32_t ItemCount(const MIXERCONTROL& control) {
    return std::max<std::uint32_t>(1, control.cMultipleItems);
}

} // namespace

TAudioMixer::TAudioMixer(QObject* owner) : QObject(owner) {
    MixerDriver& driver = CurrentMixerDriver();
    fDeviceCount = static_cast<int>(driver.DeviceCount());
    if (fDeviceCount > 0)
        fDevice = driver.Open(0);
    if (fDevice) {
        // Set only once Open has succeeded, so the id stays -1 when a device was counted but could
        // not be opened.
        fMixerId = 0;
        fDestinations = TMixerDestinations(*fDevice);
    }
}

TAudioMixer::~TAudioMixer() = default;

bool TAudioMixer::ReadLineVolume(int destination, int connection, int& left, int& right, int& mute,
                                 bool& stereo, bool& volumeUnavailable, bool& muteUnavailable,
                                 bool& muteIsSelection) {
    // All outputs get their "nothing there" values first, so the early return and any control that
    // cannot be read leave them defined.
    left = right = mute = -1;
    stereo = muteIsSelection = false;
    volumeUnavailable = muteUnavailable = true;
    // Item gives nullptr for any index out of range, negative ones included.
    const TMixerDestination* dest = fDestinations.Item(destination);
    const TMixerConnection* source = dest ? dest->Connections().Item(connection) : nullptr;
    if (!source)
        return false;
    const MIXERLINE& line = source->Line();

    if (auto volume = FirstReadable(line, source->Controls(), MIXERCONTROL_CONTROLTYPE_VOLUME)) {
        // The array has at least one value, as ReadDetails insists on channels times items and
        // neither is below 1. On a four-channel line, values 0 and 1 are reported and the rest are
        // ignored.
        stereo = volume->size() >= 2;
        left = (*volume)[0];
        right = stereo ? (*volume)[1] : left;
        volumeUnavailable = false;
    }
    // The selection list is asked also when a mute control exists but none can be read;
    // WriteLineVolume turns to it only when there is no such control.
    if (auto muted = FirstReadable(line, source->Controls(), MIXERCONTROL_CONTROLTYPE_MUTE)) {
        mute = (*muted)[0] != 0;
        muteUnavailable = false;
    } else if (auto selected = ReadSelection(*dest, line.dwLineID)) {
        mute = *selected;
        muteUnavailable = false;
        muteIsSelection = true;
    }
    return true;
}

bool TAudioMixer::WriteLineVolume(int destination, int connection, int left, int right, int mute) {
    const TMixerDestination* dest = fDestinations.Item(destination);
    const TMixerConnection* source = dest ? dest->Connections().Item(connection) : nullptr;
    if (!source)
        return false;
    const MIXERLINE& line = source->Line();

    // With left at -1 the value of right is ignored as well.
    if (left != -1)
        WriteVolume(line, source->Controls(), left, right == -1 ? left : right);
    if (mute != -1) {
        if (const MIXERCONTROL* control =
                FirstSingle(source->Controls(), MIXERCONTROL_CONTROLTYPE_MUTE))
            WriteMute(line, *control, mute);
        else
            WriteSelection(*dest, line.dwLineID, mute);
    }
    // True means that the line exists, not that a write succeeded: the results of the device calls
    // are dropped.
    return true;
}

// A driver that answers with the wrong number of values counts as a failed read.
std::optional<std::vector<std::int32_t>> TAudioMixer::ReadDetails(const MIXERLINE& line,
                                                                  const MIXERCONTROL& control) {
    std::vector<std::int32_t> values;
    if (!fDevice->GetControlDetails(control, values) ||
        values.size() != ControlChannels(line, control) * ItemCount(control))
        return std::nullopt;
    return values;
}

std::optional<std::vector<std::int32_t>> TAudioMixer::FirstReadable(const MIXERLINE& line,
                                                                    const TMixerControls& controls,
                                                                    std::uint32_t type) {
    // A control that cannot be read does not end the search; the next one of the type gets its
    // turn.
    for (int i = 0; i < controls.Count(); ++i) {
        const MIXERCONTROL& control = *controls.Item(i);
        if (!IsSingle(control, type))
            continue;
        if (auto values = ReadDetails(line, control))
            return values;
    }
    return std::nullopt;
}

// The item of a list control that stands for the line, -1 when none does.
int TAudioMixer::ListItemOf(const MIXERCONTROL& list, std::uint32_t lineId) {
    std::vector<MIXERCONTROLDETAILS_LISTTEXT> items;
    if (!fDevice->GetControlListText(list, items))
        return -1;
    // The item found also indexes the control's values, so texts beyond cMultipleItems are not
    // considered.
    const std::size_t count = std::min<std::size_t>(items.size(), list.cMultipleItems);
    for (std::size_t item = 0; item < count; ++item)
        if (items[item].dwParam1 == lineId)
            return static_cast<int>(item);
    return -1;
}

// The line's value in the first list control of its destination that lists it.
std::optional<int> TAudioMixer::ReadSelection(const TMixerDestination& destination,
                                              std::uint32_t lineId) {
    const TMixerControls& controls = destination.Controls();
    for (int i = 0; i < controls.Count(); ++i) {
        const MIXERCONTROL& list = *controls.Item(i);
        if ((list.dwControlType & MIXERCONTROL_CT_CLASS_MASK) != MIXERCONTROL_CT_CLASS_LIST)
            continue;
        const int item = ListItemOf(list, lineId);
        if (item < 0)
            continue;
        // Values are channel-major, so index `item` is the line's item on channel 0, which speaks
        // for all channels. When the values cannot be read, the next list is tried.
        if (auto values = ReadDetails(destination.Line(), list))
            return (*values)[static_cast<std::size_t>(item)] != 0;
    }
    return std::nullopt;
}

void TAudioMixer::WriteVolume(const MIXERLINE& line, const TMixerControls& controls, int left,
                              int right) {
    const MIXERCONTROL* control = FirstSingle(controls, MIXERCONTROL_CONTROLTYPE_VOLUME);
    if (!control)
        return;
    // Channels past the second follow the second, as a stereo pair spread over them.
    std::vector<std::int32_t> values(ControlChannels(line, *control), right);
    // For four channels, left 10 and right 20 give 10, 20, 20, 20; with one channel only left
    // remains.
    values[0] = left;
    fDevice->SetControlDetails(*control, values);
}

void TAudioMixer::WriteMute(const MIXERLINE& line, const MIXERCONTROL& control, int mute) {
    fDevice->SetControlDetails(control,
                               std::vector<std::int32_t>(ControlChannels(line, control), mute));
}

// Only the destination's first MUX or MIXER control is considered: when it does not list the
// line, the line has no selection to write.
void TAudioMixer::WriteSelection(const TMixerDestination& destination, std::uint32_t lineId,
                                 int mute) {
    // The destination's controls are searched here, not the source line's, as the list belongs to
    // the destination.
    const TMixerControls& controls = destination.Controls();
    const MIXERCONTROL* list = nullptr;
    for (int i = 0; i < controls.Count() && !list; ++i)
        if (IsSelectionList(*controls.Item(i)))
            list = controls.Item(i);
    if (!list)
        return;
    const int item = ListItemOf(*list, lineId);
    if (item < 0)
        return;
    // The present values are needed because the whole array is written back: on a MIXER control
    // the other lines must keep their selection.
    auto values = ReadDetails(destination.Line(), *list);
    if (!values)
        return;
    const std::size_t items = ItemCount(*list);
    // Each channel has its own block of items, and all get the same change. Selecting item 1 of a
    // stereo MUX with 3 items writes 0 1 0 0 1 0.
    for (std::size_t channel = 0; channel < values->size() / items; ++channel) {
        const auto block = values->begin() + static_cast<std::ptrdiff_t>(channel * items);
        // A MUX has one item selected at most, so the others are cleared first; with mute 0 none
        // stays selected.
        if (list->dwControlType == MIXERCONTROL_CONTROLTYPE_MUX)
            std::fill(block, block + static_cast<std::ptrdiff_t>(items), 0);
        block[item] = mute;
    }
    fDevice->SetControlDetails(*list, *values);
}

} // namespace platform
