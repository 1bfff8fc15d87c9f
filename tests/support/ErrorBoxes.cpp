/*
 * Polls with a timer because a modal box's own event loop still fires timers while the code that
 * opened it waits.
 */
#include "ErrorBoxes.h"

#include <QApplication>
#include <QMessageBox>

ErrorBoxes::ErrorBoxes() {
    QObject::connect(&fPoll, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        Shown << box->windowTitle() + ": " + box->text();
        if (WhileShown)
            WhileShown();
        box->accept();
    });
    fPoll.start(1);
}
