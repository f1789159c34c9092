#pragma once

#include "Events.h"

#include <QApplication>
#include <QString>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

class TForm;

// The application object: starts the platform, owns the forms, runs the message loop and
// is the one place where errors are shown to the user.
class TApplication {
public:
    // Starts the platform with the executable's name alone: the program reads its own
    // arguments (main.cpp), and none of them is meant for Qt.
    explicit TApplication(char* executable);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize() {}
    // The main window is its own taskbar button; with Qt there is no hidden application
    // window to hand it to, so this only records the wish.
    bool MainFormOnTaskBar = true;

    // Creates a form, from the arguments given; the first one created is the main window. The
    // application owns it.
    template <class TFormClass, class... TArgs>
    void CreateForm(TFormClass*& reference, TArgs&&... arguments) {
        auto form = std::make_unique<TFormClass>(std::forward<TArgs>(arguments)...);
        reference = form.get();
        Adopt(std::move(form));
    }
    TForm* MainForm() const { return Forms.empty() ? nullptr : Forms.front().get(); }

    // Shows the main window as the start-up request asks and runs the message loop until
    // the main window is closed. Returns the process's exit code.
    int Run();

    // The central error handler, which every handler's error goes to while the application
    // exists: shows the error in a modal box over the active window and returns. While a
    // paint is under way (TPaintScope), the box waits until the paint has ended.
    void HandleException(std::exception_ptr error) noexcept;
    void ShowException(const QString& message);

    // The caption of error boxes, from the executable's name.
    QString Title() const;

private:
    void Adopt(std::unique_ptr<TForm> form);

    int Argc = 1;
    char* Argv[2];
    std::unique_ptr<QApplication> Platform;
    std::vector<std::unique_ptr<TForm>> Forms;
};

// The one application object, set while it exists.
extern TApplication* Application;

// The application title for an executable: its file name without the folder and without
// everything from the first "." on, every character after the first in lower case.
QString ApplicationTitleFor(const QString& executablePath);

// The text an error box shows for an error message: "." is appended unless the message is
// empty or already ends in a character at or below "." (such as ".", "!" or a space).
QString ErrorBoxText(const QString& message);

// What an error says to the user.
QString ErrorMessage(std::exception_ptr error);
