#pragma once

#include "toolkit/Exception.h"

#include <QByteArray>
#include <QString>

// A file that could not be saved.
class EFSaveError : public Exception {
public:
    using Exception::Exception;
};

// Replaces the file's whole content in one step, so that a crash or a power cut at any moment
// leaves the old content or the new, never a mix or a stub: the new content goes into a file
// of its own in the same folder, is flushed to the disk, and then takes the old file's name
// (Linux: rename, then the folder is flushed too; Windows: MoveFileExW with write-through).
// A symbolic link is followed, so that the link stays a link and its target gets the new
// content. On Linux the new file keeps the old one's permissions (on Windows it takes the
// folder's, as any new file there). The name is resolved against the current directory.
//
// The file being written is named ".<name>~polymark-<random>" beside the file. On failure it
// is removed and the old file is left as it was; one left by a save that was killed is removed
// by the next save of the same file. Throws EFSaveError: Cannot save "<absolute path>".
// <the system's reason>
void SaveFileContents(const QString& fileName, const QByteArray& contents);

// What only tests ask of the safe save.
struct TSaveFileForTesting {
    // The prefix of the names SaveFileContents gives the files it writes beside `fileName`
    // (the name alone, no folder), so that one left by a killed save can be told apart.
    static QString TemporaryPrefix(const QString& fileName);
};
