// The program's options: which source the meter records from. Nothing else of the program
// changes with them. Over QCommandLineParser, so --help and --version read as in every Qt
// program; Qt's own options (-platform, -style, ...) are taken out by the application object
// before the arguments get here.
#pragma once

#include "platform/wavein/CaptureSource.h"
#include "platform/wavein/SoundServerSources.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

class CommandLine {
public:
    CommandLine();

    // Reads the arguments, the program's name first. False on bad input, with Error() saying
    // why in one line.
    bool Parse(const QStringList& arguments);
    // --help, --help-all or --version was given: ShowRequestedText() prints it as Qt programs
    // do, and ends the program with 0.
    bool TextRequested() const;
    void ShowRequestedText();

    const platform::CaptureSource& Source() const { return fSource; }
    // Whether the source must be checked against the sound server before capture starts.
    bool NeedsSoundServer() const;
    // Checks the source against what the sound server offers. False when it cannot be
    // recorded, with Error() saying why in one line.
    bool CheckSource(const platform::SoundServerSources& server);

    const QString& Error() const { return fError; }

private:
    bool Fail(const QString& error);

    QCommandLineParser fParser;
    QCommandLineOption fHelpOption;
    QCommandLineOption fVersionOption;
    QCommandLineOption fMonitorOption;
    QCommandLineOption fSourceOption;
    QStringList fArguments;
    platform::CaptureSource fSource;
    QString fError;
};
