/*
 * Starts the running test program again with a gtest filter, marks that process through an
 * environment variable, and judges it by its exit and its printed results.
 */
#include "ChildRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

namespace testmedia {

namespace {
constexpr const char* kChildRun = "TONVALE_CHILD_RUN";
}

bool IsChildRun() {
    return qEnvironmentVariableIsSet(kChildRun);
}

bool IsMapped(const QByteArray& name) {
    QFile maps("/proc/self/maps");
    // The slash ties the match to the start of a name in the path, so any version suffix may
    // follow.
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains('/' + name);
}

bool RunChild(const QString& filter, QProcessEnvironment environment, QString& output) {
    environment.insert(kChildRun, "1");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    const bool finished = child.waitForFinished(120000);
    output = QString::fromUtf8(child.readAll());
    // gtest also exits with 0 when nothing matches or a test skips, so the output has to show an
    // OK and no skip.
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
           output.contains("[       OK ]") && !output.contains("[  SKIPPED ]");
}

} // namespace testmedia
