#include "platform/widgets/TrackBar.h"

#include "platform/widgets/Application.h"

#include <QScopedValueRollback>

namespace platform {

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, 10);
    setSingleStep(1);
    setPageStep(2);
    setTickInterval(1);
    setTickPosition(QSlider::NoTicks);
    SetTabStop(false);
    connect(this, &QSlider::valueChanged, this, &TTrackBar::positionChanged);
}

void TTrackBar::SetMax(int value) {
    QScopedValueRollback programChange(fProgramChange, true);
    setMaximum(value);
}

void TTrackBar::SetPosition(int value) {
    QScopedValueRollback programChange(fProgramChange, true);
    setValue(value);
}

void TTrackBar::positionChanged() {
    if (!fProgramChange && OnChange)
        CallHandler(OnChange);
}

} // namespace platform
