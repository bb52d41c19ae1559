// SPDX-License-Identifier: MIT
// miranekuto: the window's program; --help and --version answered before Qt starts.
#include <QApplication>

#include <iostream>
#include <string_view>

#include "base/process_start.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

// Printed to standard output for --help or -h, and to standard error after each rejected argument.
constexpr const char* kUsage = "usage: miranekuto [options] [FILE]\n"
                               "Opens the ミラネクト script window; with FILE, loads that text file into its\n"
                               "pane as the load command (テキストデータをロードする) does.\n"
                               "\n"
                               "  --help                 show this text\n"
                               "  --version              show the version\n"
                               "Qt's own options (-platform, -display, -style, ...) are accepted too.\n";

}  // namespace

int main(int argc, char** argv)
{
    mira::openMissingStandardDescriptors();
    // Answered before Qt starts, so that they need no display.
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "--version") {
            // MIRA_VERSION must expand to a string literal, since it is joined to the neighbouring
            // literals at compile time.
            std::cout << "miranekuto " MIRA_VERSION "\n";
            return 0;
        }
    }

    // QApplication removes the Qt options it recognises, so only the remaining arguments are
    // checked below.
    QApplication application(argc, argv);
    // What Qt left of the arguments: at most one FILE.
    QString file;
    // After the first "--", every argument counts as a FILE, a second "--" included; a lone "-" is
    // always a FILE, since it has only one character.
    bool optionsEnded = false;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const char* error = nullptr;
        if (a == u"--" && !optionsEnded)
            optionsEnded = true;
        else if (!optionsEnded && a.size() > 1 && a.startsWith(u'-'))
            error = "unknown option ";
        else if (!file.isEmpty())
            error = "only one FILE: ";
        else
            file = a;
        if (error) {
            std::cerr << "miranekuto: " << error << a.toStdString() << "\n" << kUsage;
            // Exit status 2 marks a usage error; nothing has been shown yet.
            return 2;
        }
    }

    mira::initializeApplication();
    // Declared before the window, so the dialogs the window keeps a reference to are destroyed
    // after it.
    const auto dialogs = mira::makeQtDialogs();
    mira::MainWindow window(*dialogs);
    window.showWithFile(file);
    return QApplication::exec();
}
