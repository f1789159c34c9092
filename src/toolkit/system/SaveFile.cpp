#include "SaveFile.h"

#include "FileHandle.h"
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

// The name of a file a save of `fileName` writes, before its random digits.
QString TemporaryPrefix(const QString& fileName) {
    QString name = fileName;
    while (name.toUtf8().size() > kMaxNameInPrefix) {
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    }
    return u'.' + name + QStringLiteral("~polymark-");
}

QString RandomName(const QString& prefix) {
    return prefix + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), kRandomDigits,
                                             16, QLatin1Char('0'));
}

// A name a save gave a file it wrote: the prefix, then the random digits alone.
bool IsTemporaryName(const QString& name, const QString& prefix) {
    if (name.size() != prefix.size() + kRandomDigits || !name.startsWith(prefix)) {
        return false;
    }
    return std::all_of(name.begin() + prefix.size(), name.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

// The few calls a save makes in the folder it writes in, one set for each platform; the save
// itself (Save below) is written once over them. Each returns what the system said went
// wrong, or 0.
//
// Qt's QSaveFile does much of this: it follows links, keeps the old file's permissions, flushes
// the new file and renames it over the old. What polymark's own save adds, and why it is not
// QSaveFile:
//   - the rename is flushed too (Linux: the folder is synced; Windows: the move writes
//     through), so that a saved polygon stays saved through a power cut just after;
//   - the new file keeps the old one's owner and group where the system lets us give them;
//   - the file being written has a hidden name of its own, and one left by a save that was
//     killed is removed by the next save of the same file rather than left beside the photo;
//   - a failure is told in the system's own words (a file another program holds open is "in
//     use", not "access denied"), and a chain of too many links is refused as the system would.
#ifdef Q_OS_WIN

constexpr TSystemError kAlreadyThere = ERROR_FILE_EXISTS;
constexpr TSystemError kTooManyLinks = ERROR_CANT_RESOLVE_FILENAME;

std::wstring Native(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

class TSaveFolder {
public:
    TSystemError Open(const QString& path) {
        Path = path;
        return 0;
    }

    void RemoveLeftovers(const QString& prefix) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(Native(Path + u'/' + prefix + u'*').c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            return;
        }
        do {
            const QString name = QString::fromWCharArray(found.cFileName);
            if (IsTemporaryName(name, prefix)) {
                Remove(name);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }

    TSystemError CreateNew(const QString& name, TFileHandle& file) {
        file.Reset(CreateFileW(Native(Path + u'/' + name).c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file.IsOpen() ? 0 : LastSystemError();
    }

    // A new file here takes the folder's permissions, as any other does.
    TSystemError TakeAccessOf(const QString&, TFileHandle&) { return 0; }

    static TSystemError WriteAll(TFileHandle& file, const QByteArray& contents) {
        qsizetype done = 0;
        while (done < contents.size()) {
            const DWORD chunk = DWORD(std::min<qsizetype>(contents.size() - done, 1 << 30));
            DWORD wrote = 0;
            if (!WriteFile(file.Get(), contents.constData() + done, chunk, &wrote, nullptr)) {
                return LastSystemError();
            }
            done += wrote;
        }
        return 0;
    }

    static TSystemError Flush(TFileHandle& file) {
        return FlushFileBuffers(file.Get()) ? 0 : LastSystemError();
    }

    // The move is on the disk when it returns.
    TSystemError Replace(const QString& from, const QString& name) {
        const std::wstring target = Native(Path + u'/' + name);
        if (MoveFileExW(Native(Path + u'/' + from).c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return 0;
        }
        const TSystemError code = LastSystemError();
        // A file another program holds open without sharing its deletion cannot be replaced,
        // and Windows says only that access is denied: the user is told it is in use.
        if (code == ERROR_ACCESS_DENIED) {
            TFileHandle probe(CreateFileW(target.c_str(), DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!probe.IsOpen() && LastSystemError() == ERROR_SHARING_VIOLATION) {
                return ERROR_SHARING_VIOLATION;
            }
        }
        return code;
    }

    void FlushRenames() {}

    void Remove(const QString& name) { DeleteFileW(Native(Path + u'/' + name).c_str()); }

private:
    QString Path;
};

#else

constexpr TSystemError kAlreadyThere = EEXIST;
constexpr TSystemError kTooManyLinks = ELOOP;

QByteArray Encoded(const QString& name) {
    return QFile::encodeName(name);
}

class TSaveFolder {
public:
    // Everything after goes through the folder's handle, so that the folder a save began in is
    // the one it ends in.
    TSystemError Open(const QString& path) {
        Folder.Reset(::open(Encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return Folder.IsOpen() ? 0 : LastSystemError();
    }

    void RemoveLeftovers(const QString& prefix) {
        const int listed = ::dup(Folder.Get());
        if (listed < 0) {
            return;
        }
        DIR* entries = ::fdopendir(listed);
        if (!entries) {
            ::close(listed);
            return;
        }
        while (const dirent* entry = ::readdir(entries)) {
            if (IsTemporaryName(QFile::decodeName(entry->d_name), prefix)) {
                ::unlinkat(Folder.Get(), entry->d_name, 0);
            }
        }
        ::closedir(entries);
    }

    TSystemError CreateNew(const QString& name, TFileHandle& file) {
        file.Reset(::openat(Folder.Get(), Encoded(name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        return file.IsOpen() ? 0 : LastSystemError();
    }

    // The new file is the old one to whoever may read it: its permissions, and its owner and
    // group where the system lets us give them.
    TSystemError TakeAccessOf(const QString& name, TFileHandle& file) {
        struct stat old {};
        if (::fstatat(Folder.Get(), Encoded(name).constData(), &old, 0) == 0 &&
            S_ISREG(old.st_mode)) {
            if (::fchmod(file.Get(), old.st_mode & 07777) != 0) {
                return LastSystemError();
            }
            [[maybe_unused]] const int owned = ::fchown(file.Get(), old.st_uid, old.st_gid);
        }
        return 0;
    }

    // All of it, however often a signal interrupts.
    static TSystemError WriteAll(TFileHandle& file, const QByteArray& contents) {
        const char* from = contents.constData();
        std::size_t left = std::size_t(contents.size());
        while (left > 0) {
            const ssize_t wrote = ::write(file.Get(), from, left);
            if (wrote < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return LastSystemError();
            }
            from += wrote;
            left -= std::size_t(wrote);
        }
        return 0;
    }

    static TSystemError Flush(TFileHandle& file) {
        return ::fsync(file.Get()) == 0 ? 0 : LastSystemError();
    }

    TSystemError Replace(const QString& from, const QString& name) {
        return ::renameat(Folder.Get(), Encoded(from).constData(), Folder.Get(),
                          Encoded(name).constData()) == 0
                   ? 0
                   : LastSystemError();
    }

    // The rename is on the disk once the folder is. The file has its new content whatever
    // this says: a file system that cannot flush a folder gets no error box for it.
    void FlushRenames() { ::fsync(Folder.Get()); }

    void Remove(const QString& name) { ::unlinkat(Folder.Get(), Encoded(name).constData(), 0); }

private:
    TFileHandle Folder;
};

#endif

// The save: a new file beside the old, written, flushed and closed, then renamed over it.
void Save(const QString& fileName, const QString& target, const QByteArray& contents) {
    const QFileInfo info(target);
    TSaveFolder folder;
    if (const TSystemError code = folder.Open(info.absolutePath())) {
        CannotSave(fileName, SystemReason(code));
    }
    const QString name = info.fileName();
    const QString prefix = TemporaryPrefix(name);
    folder.RemoveLeftovers(prefix);

    QString temporary;
    TFileHandle file;
    TSystemError created = kAlreadyThere;
    for (int attempt = 0; attempt < 16 && created == kAlreadyThere; ++attempt) {
        temporary = RandomName(prefix);
        created = folder.CreateNew(temporary, file);
    }
    if (created != 0) {
        CannotSave(fileName, SystemReason(created));
    }
    const auto step = [&](TSystemError code) {
        if (code != 0) {
            file.Close();
            folder.Remove(temporary);
            CannotSave(fileName, SystemReason(code));
        }
    };
    step(folder.TakeAccessOf(name, file));
    step(TSaveFolder::WriteAll(file, contents));
    step(TSaveFolder::Flush(file));
    step(file.Close());
    step(folder.Replace(temporary, name));
    folder.FlushRenames();
}

} // namespace

QString TSaveFileForTesting::TemporaryPrefix(const QString& fileName) {
    return ::TemporaryPrefix(fileName);
}

void SaveFileContents(const QString& fileName, const QByteArray& contents) {
    bool tooManyLinks = false;
    const QString target = Target(fileName, tooManyLinks);
    if (tooManyLinks) {
        CannotSave(fileName, SystemReason(kTooManyLinks));
    }
    Save(fileName, target, contents);
}
