// A child run of the test program: the tests that match a filter, run again in a process of their
// own with an environment of the test's choosing, for what only a fresh process shows (a library
// not loaded yet, a sound server out of reach).
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

namespace testmedia {

// True in a child run.
bool IsChildRun();

// Whether a library whose file name starts with `name` ("libmpv.so.2") is mapped into this
// process, as its /proc/self/maps shows.
bool IsMapped(const QByteArray& name);

// Runs the tests of this program that match `filter` in a child with `environment`; true when
// they ran and passed and none skipped. `output` receives what the child printed.
bool RunChild(const QString& filter, QProcessEnvironment environment, QString& output);

} // namespace testmedia
