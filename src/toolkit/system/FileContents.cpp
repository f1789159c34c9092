#include "FileContents.h"

#include "FileHandle.h"
#include "Memory.h"
#include "SystemReason.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <new>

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

[[noreturn]] void CannotOpen(const QString& fileName, const QString& reason) {
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                          .arg(ShownPath(fileName), TrimmedReason(reason)));
}

// A device, a pipe or a socket could block the program's start for ever or never end.
[[noreturn]] void NotAFile(const QString& fileName) {
    CannotOpen(fileName, QStringLiteral("Not a regular file"));
}

// The whole file is held in memory, so a file larger than a picture may take is refused
// before a byte of it is read.
[[noreturn]] void TooLarge(const QString& fileName, std::uint64_t bytes, bool atLeast) {
    throw EFOpenError(
        QStringLiteral("File too large: \"%1\" is %2%3, more than this computer can give")
            .arg(ShownPath(fileName), atLeast ? QStringLiteral("over ") : QString(),
                 MemorySizeText(bytes)));
}

// Room for the file's bytes, its pages made ready in one go before they are zeroed and read
// into; the system's refusal becomes the same message as a file known to be too large.
void Reserve(std::vector<unsigned char>& data, std::size_t size, const QString& fileName) {
    try {
        data.reserve(size);
        PrepareForWriting(data.data(), size);
        data.resize(size);
    } catch (const std::bad_alloc&) {
        TooLarge(fileName, size, false);
    }
}

#ifdef Q_OS_WIN

std::vector<unsigned char> ReadAll(const QString& fileName, std::uint64_t limit) {
    const std::wstring path = QDir::toNativeSeparators(fileName).toStdWString();
    // Others may read the file while we do, but not write it.
    const TFileHandle opened(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!opened.IsOpen()) {
        CannotOpen(fileName, LastSystemReason());
    }
    const HANDLE file = opened.Get();
    if (GetFileType(file) != FILE_TYPE_DISK) {
        NotAFile(fileName);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        CannotOpen(fileName, LastSystemReason());
    }
    const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
    if (bytes > limit || bytes > SIZE_MAX) {
        TooLarge(fileName, bytes, false);
    }
    std::vector<unsigned char> data;
    Reserve(data, static_cast<std::size_t>(bytes), fileName);
    std::size_t done = 0;
    while (done < data.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file, data.data() + done, chunk, &got, nullptr)) {
            CannotOpen(fileName, LastSystemReason());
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

// Up to `size` bytes, however often a signal interrupts; 0 at the end of the file.
std::size_t ReadSome(int fd, void* into, std::size_t size, const QString& fileName) {
    for (;;) {
        const ssize_t got = ::read(fd, into, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            CannotOpen(fileName, LastSystemReason());
        }
    }
}

std::vector<unsigned char> ReadAll(const QString& fileName, std::uint64_t limit) {
    const QByteArray path = QFile::encodeName(fileName);
    // Not blocking: opening a pipe with no writer would otherwise wait for one.
    const TFileHandle opened(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!opened.IsOpen()) {
        CannotOpen(fileName, LastSystemReason());
    }
    const int fd = opened.Get();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        CannotOpen(fileName, LastSystemReason());
    }
    if (S_ISDIR(info.st_mode)) {
        CannotOpen(fileName, SystemReason(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        NotAFile(fileName);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit || size > SIZE_MAX) {
        TooLarge(fileName, size, false);
    }
    std::vector<unsigned char> data;
    Reserve(data, static_cast<std::size_t>(size), fileName);
    std::size_t done = 0;
    for (;;) {
        if (done == data.size()) {
            // A file that grew, or one whose size is not known up front (as in /proc): a small
            // read asks whether there is more, so that a file of the size the system gave is
            // held once, not in a buffer grown to twice its size.
            unsigned char more[16 * 1024];
            const std::size_t got = ReadSome(fd, more, sizeof more, fileName);
            if (got == 0) {
                break;
            }
            if (std::uint64_t{done} + got > limit) {
                TooLarge(fileName, limit, true);
            }
            try {
                data.insert(data.end(), more, more + got);
            } catch (const std::bad_alloc&) {
                TooLarge(fileName, data.size(), true);
            }
            done = data.size();
            continue;
        }
        const std::size_t got = ReadSome(fd, data.data() + done, data.size() - done, fileName);
        if (got == 0) {
            break;
        }
        done += got;
    }
    data.resize(done);
    return data;
}

#endif

} // namespace

std::vector<unsigned char> ReadFileContents(const QString& fileName, std::uint64_t limit) {
    return ReadAll(fileName, limit);
}
