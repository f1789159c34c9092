#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: `polymark [--choose] [PICTURE]`, or one of --help and
// --version.
struct TArguments {
    enum class TAction { Run, Help, Version, Refuse };
    TAction Action = TAction::Run;
    // The picture the user named, as given; empty when none was, and the window opens
    // "Image.jpg" as it always has.
    QString Picture;
    // --choose: with no picture named, and no "Image.jpg" to open, the user picks one.
    bool Choose = false;
    // Why the command line is refused, for the user.
    QString Problem;
};

// Reads the arguments after the program's name. "--" ends the options, so that a file whose
// name starts with "-" can be opened; anything else starting with "-" is an option. --help
// anywhere asks for help; otherwise anything wrong refuses the whole line, and --version
// only then shows the version.
TArguments ParseArguments(const QStringList& arguments);

// The texts for --help and --version, and for a refused command line (with the problem).
QString HelpText();
QString VersionText();
QString RefusalText(const QString& problem);

// The exit status of a refused command line, as for any other misuse of a command.
constexpr int kUsageExitCode = 2;
