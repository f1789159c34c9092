#include "Unit1.h"
#include "toolkit/Application.h"

#include <QIcon>

int main(int, char* argv[]) {
    TApplication application(argv[0]);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/polymark/polymark.png")));
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(Form1);
    return Application->Run();
}
