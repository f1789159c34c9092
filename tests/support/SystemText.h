#pragma once

// What Windows itself says, asked independently of the program: the reason a box must show
// comes from the system's message table, and the path as the system completes it.

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QString>
#include <iterator>
#include <string>
#include <windows.h>

// The system's words for an error code, without the line end and the full stop the message
// table gives them (the box adds its own full stop).
inline QString SystemReasonText(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    QString reason = text ? QString::fromWCharArray(text) : QString();
    LocalFree(text);
    while (!reason.isEmpty() && (reason.back().isSpace() || reason.back() == QLatin1Char('.'))) {
        reason.chop(1);
    }
    return reason;
}

// A file name completed against the current folder as the system does it ("Z:\tmp\x").
inline QString SystemFullPath(const QString& fileName) {
    const std::wstring name = fileName.toStdWString();
    wchar_t full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameW(name.c_str(), DWORD(std::size(full)), full, nullptr);
    return length > 0 && length < std::size(full) ? QString::fromWCharArray(full, int(length))
                                                  : QString();
}
#endif
