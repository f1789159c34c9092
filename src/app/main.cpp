#include "Unit1.h"
#include "picture/JPEGImage.h"
#include "toolkit/Application.h"
#include "toolkit/LibrarySearch.h"

#include <QIcon>

int main(int, char* argv[]) {
    RestrictLibrarySearch();
    TApplication application(argv[0]);
    RegisterJpegFormat();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/polymark/polymark.png")));
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(Form1);
    return Application->Run();
}
