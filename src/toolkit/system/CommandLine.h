#pragma once

#include <QString>
#include <QStringList>

// The arguments the program was started with, without its own name, as the user gave them.
// On Windows they come from the UTF-16 command line, split as Windows splits it: the ANSI argv
// holds only the names the code page can spell, and turns the others into question marks.
// Elsewhere they are argv decoded as file names are.
QStringList ProgramArguments(int argc, char* argv[]);

#ifdef Q_OS_WIN
// Windows' own splitting of a whole command line (CommandLineToArgvW), the program's name
// first, which is left out. Backslashes stay as they are but before a quote, so a quoted
// "\\server\share\a b.jpg" is one argument, unchanged.
QStringList SplitWindowsCommandLine(const QString& commandLine);
#endif

// The executable's path, from the system on Windows, elsewhere as it was started (argv[0]):
// what an application title is made of before the application object exists.
QString ExecutablePath(const char* started);

// What the program says when it starts no window (its help, its version, or why it cannot
// start): on standard output, or for an error on standard error; on Windows, whose GUI
// programs have no console to write to, in a message box captioned `title` instead.
void TellUser(const QString& title, const QString& text, bool isError);
