#include <QApplication>

#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/form1.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    mira::initializeApplication();
    const auto dialogs = mira::makeQtDialogs();
    mira::TForm1 form(*dialogs);
    mira::Form1 = &form;
    form.show();
    QApplication::exec();
    mira::Form1 = nullptr;
    return 0;
}
