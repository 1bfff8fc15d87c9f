#include "platform/widgets/TrackBar.h"

#include "platform/widgets/Application.h"

#include <QScopedValueRollback>

namespace platform {

// The moves after a press on the channel, which the slider leaves unhandled, stay with it too.
TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setAttribute(Qt::WA_NoMousePropagation);
    setRange(0, 10);
    setSingleStep(1);
    setPageStep(2);
    setTickInterval(1);
    setTickPosition(QSlider::NoTicks);
    SetTabStop(false);
    connect(this, &QSlider::valueChanged, this, &TTrackBar::PositionChanged);
}

void TTrackBar::SetMax(int value) {
    QScopedValueRollback programChange(fProgramChange, true);
    setMaximum(value);
}

void TTrackBar::SetPosition(int value) {
    QScopedValueRollback programChange(fProgramChange, true);
    setValue(value);
}

void TTrackBar::PositionChanged() {
    if (!fProgramChange && OnChange)
        CallHandler(OnChange);
}

} // namespace platform
