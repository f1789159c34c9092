#include "Arguments.h"
#include "Unit1.h"
#include "WindowPlace.h"
#include "picture/JPEGImage.h"
#include "toolkit/system/CommandLine.h"
#include "toolkit/system/LibrarySearch.h"
#include "toolkit/widgets/Application.h"

#include <QIcon>

int main(int argc, char* argv[]) {
    RestrictLibrarySearch();
    // Read before the platform starts: help, the version and a wrong command line need no
    // display.
    const TArguments arguments = ParseArguments(ProgramArguments(argc, argv));
    const auto tell = [&](const QString& text, bool isError) {
        TellUser(ApplicationTitleFor(ExecutablePath(argv[0])), text, isError);
    };
    switch (arguments.Action) {
    case TArguments::TAction::Help:
        tell(HelpText(), false);
        return 0;
    case TArguments::TAction::Version:
        tell(VersionText(), false);
        return 0;
    case TArguments::TAction::Refuse:
        tell(RefusalText(arguments.Problem), true);
        return kUsageExitCode;
    case TArguments::TAction::Run:
        break;
    }
    TApplication application(argv[0]);
    RegisterJpegFormat();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/polymark/polymark.png")));
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    if (arguments.Picture.isEmpty() && arguments.Choose) {
        Application->CreateForm(Form1, TForm1::TChoose{});
    } else if (arguments.Picture.isEmpty()) {
        Application->CreateForm(Form1);
    } else {
        Application->CreateForm(Form1, arguments.Picture);
    }
    if (Form1->PhotoNamed()) {
        KeepWindowPlace(*Form1);
    }
    return Application->Run();
}
