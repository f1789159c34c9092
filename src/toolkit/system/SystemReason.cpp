/*
 * Puts system error codes and file paths into words for messages. Both versions of SystemReason
 * pass their text through TrimmedReason.
 */
#include "SystemReason.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

QString TrimmedReason(QString reason) {
    // Strips from the end one character at a time, so "Access is denied.\r\n" becomes "Access is
    // denied".
    while (!reason.isEmpty() && (reason.back().isSpace() || reason.back() == QLatin1Char('.'))) {
        reason.chop(1);
    }
    return reason;
}

QString ShownPath(const QString& fileName) {
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

#ifdef Q_OS_WIN

QString SystemReason(unsigned long code) {
    wchar_t* text = nullptr;
    // Windows allocates the buffer, so LocalFree must release it. If the call fails, text stays
    // null and the code's number is shown instead.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    const QString reason = text ? QString::fromWCharArray(text) : QString::number(code);
    LocalFree(text);
    return TrimmedReason(reason);
}

QString LastSystemReason() {
    return SystemReason(GetLastError());
}

#else

QString SystemReason(int code) {
    return TrimmedReason(QString::fromLocal8Bit(std::strerror(code)));
}

QString LastSystemReason() {
    return SystemReason(errno);
}

#endif
