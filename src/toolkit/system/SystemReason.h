#pragma once

#include <QString>

// What the system says went wrong, in the words a message box shows.

// The system's words for why, without the white space and full stops it may end with (the
// box adds its own full stop).
QString TrimmedReason(QString reason);

// The file's absolute path in the platform's own separators.
QString ShownPath(const QString& fileName);

// The reason for the last failed call: errno's text on Linux, the message table's for
// GetLastError() on Windows; trimmed.
QString LastSystemReason();

#ifdef Q_OS_WIN
// The message table's text for a Windows error code, trimmed.
QString SystemReason(unsigned long code);
#else
// strerror's text for an errno value, trimmed.
QString SystemReason(int code);
#endif
