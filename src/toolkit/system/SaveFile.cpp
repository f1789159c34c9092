#include "SaveFile.h"

#include "SystemReason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Links are followed at most this many times, as the system itself does.
constexpr int kMaxLinks = 40;
// The random part of a temporary name: eight hexadecimal digits.
constexpr int kRandomDigits = 8;
// A temporary name must fit where the file's own name does (255 bytes on the usual file
// systems): a long name is cut to this many bytes in it.
constexpr int kMaxNameInPrefix = 200;

[[noreturn]] void CannotSave(const QString& fileName, const QString& reason) {
    throw EFSaveError(
        QStringLiteral("Cannot save \"%1\". %2").arg(ShownPath(fileName), TrimmedReason(reason)));
}

// The file a save writes: the last target of a chain of symbolic links, or the file itself.
QString Target(const QString& fileName, bool& tooManyLinks) {
    QString path = QFileInfo(fileName).absoluteFilePath();
    for (int i = 0; i < kMaxLinks; ++i) {
        const QFileInfo info(path);
        if (!info.isSymbolicLink()) {
            tooManyLinks = false;
            return path;
        }
        path = info.symLinkTarget();
    }
    tooManyLinks = true;
    return path;
}

QString RandomName(const QString& prefix) {
    return prefix + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), kRandomDigits,
                                             16, QLatin1Char('0'));
}

// A name SaveFileContents gave a file it wrote: the prefix, then the random digits alone.
bool IsTemporaryName(const QString& name, const QString& prefix) {
    if (name.size() != prefix.size() + kRandomDigits || !name.startsWith(prefix)) {
        return false;
    }
    return std::all_of(name.begin() + prefix.size(), name.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

#ifdef Q_OS_WIN

std::wstring Native(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

void RemoveLeftovers(const QString& folder, const QString& prefix) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(Native(folder + u'/' + prefix + u'*').c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (IsTemporaryName(name, prefix)) {
            DeleteFileW(Native(folder + u'/' + name).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void Save(const QString& fileName, const QString& target, const QByteArray& contents) {
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    const QString prefix = SaveFileTemporaryPrefix(info.fileName());
    RemoveLeftovers(folder, prefix);

    QString temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = folder + u'/' + RandomName(prefix);
        file = CreateFileW(Native(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            CannotSave(fileName, LastSystemReason());
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        CannotSave(fileName, LastSystemReason());
    }
    const std::wstring temporaryPath = Native(temporary);
    const auto fail = [&](const QString& reason) {
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
        DeleteFileW(temporaryPath.c_str());
        CannotSave(fileName, reason);
    };
    qsizetype done = 0;
    while (done < contents.size()) {
        const DWORD chunk = DWORD(std::min<qsizetype>(contents.size() - done, 1 << 30));
        DWORD wrote = 0;
        if (!WriteFile(file, contents.constData() + done, chunk, &wrote, nullptr)) {
            fail(LastSystemReason());
        }
        done += wrote;
    }
    if (!FlushFileBuffers(file)) {
        fail(LastSystemReason());
    }
    const HANDLE written = file;
    file = INVALID_HANDLE_VALUE;
    if (!CloseHandle(written)) {
        fail(LastSystemReason());
    }
    const std::wstring targetPath = Native(target);
    if (!MoveFileExW(temporaryPath.c_str(), targetPath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD code = GetLastError();
        // A file another program holds open without sharing its deletion cannot be replaced,
        // and Windows says only that access is denied: the user is told it is in use.
        if (code == ERROR_ACCESS_DENIED) {
            const HANDLE probe = CreateFileW(
                targetPath.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (probe != INVALID_HANDLE_VALUE) {
                CloseHandle(probe);
            } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
                code = ERROR_SHARING_VIOLATION;
            }
        }
        fail(SystemReason(code));
    }
}

#else

QByteArray Encoded(const QString& name) {
    return QFile::encodeName(name);
}

void RemoveLeftovers(int folder, const QString& prefix) {
    const int listed = ::dup(folder);
    if (listed < 0) {
        return;
    }
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (IsTemporaryName(name, prefix)) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(entries);
}

// Writes all of it, however often a signal interrupts.
bool WriteAll(int fd, const QByteArray& contents) {
    const char* from = contents.constData();
    std::size_t left = std::size_t(contents.size());
    while (left > 0) {
        const ssize_t wrote = ::write(fd, from, left);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        from += wrote;
        left -= std::size_t(wrote);
    }
    return true;
}

void Save(const QString& fileName, const QString& target, const QByteArray& contents) {
    const QFileInfo info(target);
    const int folder =
        ::open(Encoded(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        CannotSave(fileName, LastSystemReason());
    }
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closeFolder{folder};
    const QByteArray name = Encoded(info.fileName());
    const QString prefix = SaveFileTemporaryPrefix(info.fileName());
    RemoveLeftovers(folder, prefix);

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = Encoded(RandomName(prefix));
        fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            CannotSave(fileName, LastSystemReason());
        }
    }
    if (fd < 0) {
        CannotSave(fileName, LastSystemReason());
    }
    const auto fail = [&](int code) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlinkat(folder, temporary.constData(), 0);
        CannotSave(fileName, SystemReason(code));
    };
    // The new file is the old one to whoever may read it: its permissions, and its owner and
    // group where the system lets us give them.
    struct stat old {};
    if (::fstatat(folder, name.constData(), &old, 0) == 0 && S_ISREG(old.st_mode)) {
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            fail(errno);
        }
        [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
    }
    if (!WriteAll(fd, contents) || ::fsync(fd) != 0) {
        fail(errno);
    }
    const int written = fd;
    fd = -1;
    if (::close(written) != 0) {
        fail(errno);
    }
    if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
        fail(errno);
    }
    // The rename is on the disk once the folder is. The file has its new content whatever
    // this says: a file system that cannot flush a folder gets no error box for it.
    ::fsync(folder);
}

#endif

} // namespace

QString SaveFileTemporaryPrefix(const QString& fileName) {
    QString name = fileName;
    while (name.toUtf8().size() > kMaxNameInPrefix) {
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    }
    return u'.' + name + QStringLiteral("~polymark-");
}

void SaveFileContents(const QString& fileName, const QByteArray& contents) {
    bool tooManyLinks = false;
    const QString target = Target(fileName, tooManyLinks);
    if (tooManyLinks) {
#ifdef Q_OS_WIN
        CannotSave(fileName, SystemReason(ERROR_CANT_RESOLVE_FILENAME));
#else
        CannotSave(fileName, SystemReason(ELOOP));
#endif
    }
    Save(fileName, target, contents);
}
