// SPDX-License-Identifier: MIT
#include "ui/application.h"

#include "base/error.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

#include "render/fallback_text.h"

namespace mira {

QString applicationTitle(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle() { return applicationTitle(QCoreApplication::applicationFilePath()); }

QString errorBoxText(const QString& message)
{
    return QString::fromStdString(mira::errorBoxText(message.toStdString()));
}

QFont paneFont()
{
    // Debian's fontconfig keeps bitmap faces from programs, so the face is
    // handed to Qt by its file, once.
    static const bool bitmapFace = [] {
        const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                    QStringLiteral("fonts/X11/misc/b12.pcf.gz"));
        return !file.isEmpty() && QFontDatabase::addApplicationFont(file) >= 0;
    }();
    QFont font;
    if (bitmapFace) {
        font.setFamilies({QStringLiteral("Biwidth"), QString::fromUtf8(kWindowFontFace)});
        font.setPixelSize(12);
    } else {
        font.setFamily(QString::fromUtf8(kWindowFontFace));
        font.setPixelSize(11);
    }
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QIcon applicationIcon()
{
    QIcon icon(QStringLiteral(":/icon.ico"));
    for (const int size : {32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/%2.png").arg(size).arg(QLatin1StringView(kDesktopId)),
                     QSize(size, size));
    return icon;
}

void initializeApplication()
{
    // Qt's dialogs would read and write their history and custom colours in
    // the user's settings; a folder that cannot exist keeps them in memory.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/miranekuto"));
        QSettings::setPath(format, QSettings::SystemScope, QStringLiteral("/dev/null/miranekuto"));
    }

    // The system's language when Qt speaks it and it is not Qt's own English
    // (a C locale says nothing); otherwise Japanese, the program's language.
    static QTranslator translator;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale system = QLocale::system();
    const bool own = system.language() != QLocale::English && system.language() != QLocale::C &&
                     translator.load(system, QStringLiteral("qtbase"), QStringLiteral("_"), dir);
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // In the Japanese fallback the dates, numbers and file type names of the
    // dialogs follow the language too.
    if (!own && translator.load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), dir))
        QLocale::setDefault(japanese);
    if (!translator.isEmpty())
        QCoreApplication::installTranslator(&translator);

    QFont::insertSubstitution(QString::fromUtf8(kWindowFontFace), QStringLiteral("IPAMincho"));
    QApplication::setWindowIcon(applicationIcon());
    // Lets the desktop match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QLatin1StringView(kDesktopId));
}

}  // namespace mira
