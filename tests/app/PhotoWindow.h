/*
 * Drives the application's window in tests much as a user would: files are written to a folder,
 * the window is opened on one, and clicks, keys and drops go to its widgets. The input helpers
 * dereference Form, so Start, or a test's own construction followed by Show, has to come first.
 * Each input ends in Settle, so what a test reads next includes the work that input queued.
 */
#pragma once

#include "DialogWatcher.h"
#include "JpegFixtures.h"
#include "PictureFolder.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

inline const bool PhotoWindowJpegRegistered = (RegisterJpegFormat(), true);

inline QByteArray Jpeg(int width, int height) {
    const auto bytes = Encode(Ramps(width, height, 3)).Bytes;
    // This constructor copies the bytes, so the result outlives the local buffer.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

inline bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened reads as empty, just like one with no content.
inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window started on a photo of a folder, its boxes and dialogs watched and answered.
class TPhotoWindow : public ::testing::Test {
protected:
    TPictureFolder Folder;
    TDialogWatcher Dialogs;
    // Declared last, so destroyed first: the window goes while the folder and the watcher still
    // exist.
    std::unique_ptr<TForm1> Form;

    QString Path(const QString& name) const { return QDir(Folder.Path()).filePath(name); }
    void Write(const QString& name, const QByteArray& content = Jpeg(40, 30)) {
        // A fatal failure leaves only this helper; the test itself runs on.
        ASSERT_TRUE(WriteFile(Path(name), content));
    }
    void Show() {
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Settle();
    }
    void Start(const QString& name) {
        ASSERT_TRUE(PhotoWindowJpegRegistered);
        // A window still held is destroyed only after the new one is built, unless the test resets
        // Form first.
        Form = std::make_unique<TForm1>(Path(name));
        Show();
    }
    void Settle() {
        // Five rounds, at least 50 ms in all, let events posted by earlier events run too.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }
    void Click(QPoint local) {
        QCursor::setPos(Form->PaintBox->mapToGlobal(local));
        QTest::mouseClick(Form->PaintBox, Qt::LeftButton, {}, local);
        Settle();
    }
    // A key as the user presses it, to whichever control has the focus.
    void Press(int key, Qt::KeyboardModifiers modifiers = {}) {
        // A box that was up had the keys; the window has them again once it is active.
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : Form.get();
        QTest::keyClick(focus, Qt::Key(key), modifiers);
        Settle();
    }
    QString Shown() const { return QFileInfo(Form->PictureFile()).fileName(); }
    int Width() const { return Form->Background() ? Form->Background()->Width() : 0; }
    void Drop(const QString& file) {
        // Both events only point to this data; sendEvent returns after handling, so a local is
        // enough.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(300, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(Form.get(), &enter);
        ASSERT_TRUE(enter.isAccepted()) << "the window takes a dropped file";
        QDropEvent drop(QPointF(300, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(Form.get(), &drop);
        Settle();
    }
};
