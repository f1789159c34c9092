#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A fresh current folder for the program, with or without an "Image.jpg"; the old current
// folder comes back when it goes.
class TPictureFolder {
public:
    TPictureFolder() : Previous(QDir::currentPath()) { QDir::setCurrent(Folder.path()); }
    explicit TPictureFolder(const QByteArray& image) : TPictureFolder() { Write(image); }
    ~TPictureFolder() { QDir::setCurrent(Previous); }
    TPictureFolder(const TPictureFolder&) = delete;
    TPictureFolder& operator=(const TPictureFolder&) = delete;

    QString Path() const { return Folder.path(); }
    QString ImagePath() const { return Folder.filePath(QStringLiteral("Image.jpg")); }
    void Write(const QByteArray& image) const {
        QFile file(ImagePath());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(image);
        }
    }
    void Remove() const { QFile::remove(ImagePath()); }

private:
    QTemporaryDir Folder;
    QString Previous;
};
