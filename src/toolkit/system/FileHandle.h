#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

// What the system said went wrong: GetLastError()'s code on Windows, errno's value elsewhere;
// 0 where nothing did. SystemReason() gives its words.
#ifdef Q_OS_WIN
using TSystemError = unsigned long;
inline TSystemError LastSystemError() {
    return GetLastError();
}
#else
using TSystemError = int;
inline TSystemError LastSystemError() {
    return errno;
}
#endif

// A file or folder the system has open for us, closed when the handle goes, whichever way the
// code leaves: the one owner of an open file in the toolkit's file reading and saving.
class TFileHandle {
public:
#ifdef Q_OS_WIN
    using TNative = HANDLE;
#else
    using TNative = int;
#endif

    TFileHandle() = default;
    explicit TFileHandle(TNative native) : Native(native) {}
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle() {
        Close();
    }

    bool IsOpen() const {
        return Native != None();
    }
    TNative Get() const {
        return Native;
    }
    // Takes `native` in place of what it held, which is closed.
    void Reset(TNative native) {
        Close();
        Native = native;
    }

    // Closes it at once; what the system said where the close failed, as a close may for
    // data it could not write after all. Nothing is left open either way.
    TSystemError Close() {
        if (!IsOpen()) {
            return 0;
        }
        const TNative native = Native;
        Native = None();
#ifdef Q_OS_WIN
        return CloseHandle(native) ? 0 : LastSystemError();
#else
        return ::close(native) == 0 ? 0 : LastSystemError();
#endif
    }

private:
    static TNative None() {
#ifdef Q_OS_WIN
        return INVALID_HANDLE_VALUE;
#else
        return -1;
#endif
    }

    TNative Native = None();
};
