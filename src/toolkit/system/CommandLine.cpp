/*
 * Gives the program its arguments and path as QStrings and reports messages to the user, with
 * separate versions for Windows and other systems. On Windows ProgramArguments ignores argv and
 * passes the process's command line to SplitWindowsCommandLine.
 */
#include "CommandLine.h"

#include <QFile>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h first: shellapi.h uses its types.
#include <shellapi.h>
#endif

#ifdef Q_OS_WIN

QStringList SplitWindowsCommandLine(const QString& commandLine) {
    const std::wstring line = commandLine.toStdWString();
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
    QStringList arguments;
    if (words == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments << QString::fromWCharArray(words[i]);
    }
    // The array and its words are one block, freed in a single call; the list holds copies.
    LocalFree(words);
    return arguments;
}

QString ExecutablePath(const char* started) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (got == 0) {
            return QString::fromLocal8Bit(started);
        }
        // A path that does not fit returns the full buffer size, so only a smaller count is a
        // whole path. Otherwise the buffer doubles, from 260 characters to 520, and the call is
        // repeated.
        if (got < path.size()) {
            return QString::fromWCharArray(path.data(), qsizetype(got));
        }
        path.resize(path.size() * 2);
    }
}

QStringList ProgramArguments(int, char*[]) {
    return SplitWindowsCommandLine(QString::fromWCharArray(GetCommandLineW()));
}

void TellUser(const QString& title, const QString& text, bool isError) {
    const std::wstring caption = title.toStdWString();
    const std::wstring message = text.toStdWString();
    // Without an owner window; the call returns once the user closes the box.
    MessageBoxW(nullptr, message.c_str(), caption.c_str(),
                MB_OK | MB_SETFOREGROUND | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
}

#else

QString ExecutablePath(const char* started) {
    return QFile::decodeName(started);
}

QStringList ProgramArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QFile::decodeName(argv[i]);
    }
    return arguments;
}

void TellUser(const QString&, const QString& text, bool isError) {
    std::FILE* stream = isError ? stderr : stdout;
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    // Ends the output with a line break without doubling one already there.
    if (!text.endsWith(QLatin1Char('\n'))) {
        std::fputc('\n', stream);
    }
    std::fflush(stream);
}

#endif
