#include "FileContents.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The system's words for why, without the white space and full stops it may end with.
QString Trimmed(QString reason) {
    while (!reason.isEmpty() && (reason.back().isSpace() || reason.back() == QLatin1Char('.'))) {
        reason.chop(1);
    }
    return reason;
}

[[noreturn]] void CannotOpen(const QString& fileName, const QString& reason) {
    const QString path = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, Trimmed(reason)));
}

#ifdef Q_OS_WIN

QString SystemReason(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    const QString reason = text ? QString::fromWCharArray(text) : QString::number(code);
    LocalFree(text);
    return reason;
}

std::vector<unsigned char> ReadAll(const QString& fileName) {
    const std::wstring path = QDir::toNativeSeparators(fileName).toStdWString();
    // Others may read the file while we do, but not write it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        CannotOpen(fileName, SystemReason(GetLastError()));
    }
    struct TCloser {
        HANDLE Handle;
        ~TCloser() { CloseHandle(Handle); }
    } closer{file};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        CannotOpen(fileName, SystemReason(GetLastError()));
    }
    std::vector<unsigned char> data(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < data.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file, data.data() + done, chunk, &got, nullptr)) {
            CannotOpen(fileName, SystemReason(GetLastError()));
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    data.resize(done);
    return data;
}

#else

std::vector<unsigned char> ReadAll(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        CannotOpen(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        CannotOpen(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISDIR(info.st_mode)) {
        CannotOpen(fileName, QString::fromLocal8Bit(std::strerror(EISDIR)));
    }
    // Exactly the size the system gives, so that a photo's file is held once and read in one
    // call. Whether there is more (a file that grew, or one whose size is not known up front)
    // is asked with a small read first: growing the buffer then would copy the whole file and
    // keep twice its size.
    std::vector<unsigned char> data(S_ISREG(info.st_mode) ? std::size_t(info.st_size) : 0);
    std::size_t done = 0;
    for (;;) {
        if (done == data.size()) {
            unsigned char more[16 * 1024];
            const ssize_t got = ::read(fd, more, sizeof more);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                CannotOpen(fileName, QString::fromLocal8Bit(std::strerror(errno)));
            }
            if (got == 0) {
                break;
            }
            data.insert(data.end(), more, more + got);
            done = data.size();
            continue;
        }
        const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            CannotOpen(fileName, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    data.resize(done);
    return data;
}

#endif

} // namespace

std::vector<unsigned char> ReadFileContents(const QString& fileName) {
    return ReadAll(fileName);
}
