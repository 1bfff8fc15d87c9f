// The mixer route probe: it routes the mixer's sources to the recording input until signal shows.
#include "VuUnit.h"

#include <QTimer>

void TVuForm::TestTimerTimer(QObject*) {
    TestTimer->stop();
}

void TVuForm::InitMixer() {}
