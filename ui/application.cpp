// SPDX-License-Identifier: MIT
// The program's start: title, error text, icon, the pane's faces, translations, settings.
#include "ui/application.h"

#include "base/error.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

#include <algorithm>
#include <exception>
#include <future>
#include <iterator>
#include <map>
#include <system_error>
#include <zlib.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "render/fallback_text.h"
#include "ui/pane_accessible.h"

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

namespace {

// The largest face file taken, inflated.
constexpr qsizetype kMaxFaceBytes = qsizetype{64} << 20;

// A gzip file's contents (any other file's as they are); empty when it
// cannot be read or inflated.
QByteArray inflatedFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFaceBytes)
        return {};
    QByteArray packed = file.readAll();
    if (!packed.startsWith("\x1f\x8b"))
        return packed;
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return {};
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    while (status == Z_OK && out.size() < kMaxFaceBytes) {
        const qsizetype done = out.size();
        out.resize(done + std::max<qsizetype>(packed.size() * 2, 1 << 16));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
        z.avail_out = static_cast<uInt>(out.size() - done);
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - static_cast<qsizetype>(z.avail_out));
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}

// Registers the efont bitmap face of the size from its file, read once and
// inflated: FreeType reads a gzip file through a stream that inflates it
// from its start again at every backward seek, milliseconds for each glyph.
// (Debian's fontconfig keeps bitmap faces from programs, so the face is
// handed to Qt by its file.)
bool registerBitmapFace(int pixelSize)
{
    const QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("fonts/X11/misc/b%1.pcf.gz").arg(pixelSize));
    if (path.isEmpty())
        return false;
    const QByteArray face = inflatedFile(path);
    return !face.isEmpty() && QFontDatabase::addApplicationFontFromData(face) >= 0;
}

// The pane's face, read and registered on a thread of its own from the
// application's start while the window is made (QFontDatabase is
// thread-safe): inflating it and handing it to fontconfig take some 10 ms
// of a start of 60.
std::future<bool>& paneFaceRegistration()
{
    static std::future<bool> pending;
    return pending;
}

// Qt's image plugins, which the window's icons load (its own, and the menu
// bar's style icon), loaded on another thread meanwhile: some 3 ms.
std::future<void>& imagePluginsLoading()
{
    static std::future<void> pending;
    return pending;
}

void startPaneFaceRegistration()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    try {
        paneFaceRegistration() = std::async(std::launch::async, [] { return registerBitmapFace(12); });
        imagePluginsLoading() = std::async(std::launch::async, [] { QImageReader::supportedImageFormats(); });
    } catch (const std::system_error&) {
        // No thread to be had: the face is registered when first asked for.
    }
    // Done before the application they work for goes.
    qAddPostRoutine([] {
        if (paneFaceRegistration().valid())
            paneFaceRegistration().wait();
        if (imagePluginsLoading().valid())
            imagePluginsLoading().wait();
    });
}

bool hasBitmapFace()
{
    static const bool registered = [] {
        if (!paneFaceRegistration().valid())
            return registerBitmapFace(12);
        // A registration that failed on its thread (no memory for the
        // inflated face) leaves the pane to the Mincho face.
        try {
            return paneFaceRegistration().get();
        } catch (const std::exception&) {
            return false;
        }
    }();
    return registered;
}

// The sizes the efont bitmap faces come in.
constexpr int kBitmapSizes[] = {10, 12, 14, 16, 24};

// Registers the bitmap face of the size once; true when it is there.
bool hasBitmapFace(int pixelSize)
{
    static std::map<int, bool> registered;
    const auto known = registered.find(pixelSize);
    if (known != registered.end())
        return known->second;
    const bool has = std::find(std::begin(kBitmapSizes), std::end(kBitmapSizes), pixelSize) != std::end(kBitmapSizes) &&
                     (pixelSize == 12 ? hasBitmapFace() : registerBitmapFace(pixelSize));
    registered[pixelSize] = has;
    return has;
}

}  // namespace

QFont paneFont()
{
    QFont font;
    if (hasBitmapFace()) {
        font.setFamilies({QStringLiteral("Biwidth"), QString::fromUtf8(kWindowFontFace)});
        font.setPixelSize(12);
    } else {
        font.setFamily(QString::fromUtf8(kWindowFontFace));
        font.setPixelSize(11);
    }
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

std::optional<QFont> paneFontAt(const QFont& font, qreal ratio)
{
    if (ratio == 1)
        return std::nullopt;
    const QFontInfo info(font);
    if (QFontDatabase::isSmoothlyScalable(info.family(), info.styleName()))
        return std::nullopt;
    const int size = qRound(info.pixelSize() * ratio);
    QFont scaled = font;
    scaled.setPixelSize(size);
    // A strike of the bitmap face at that size, or else the Mincho face,
    // whose advances at any size are those of the bitmap face scaled.
    if (!hasBitmapFace(size) || QFontInfo(scaled).family() != info.family() || QFontInfo(scaled).pixelSize() != size)
        scaled.setFamily(QString::fromUtf8(kWindowFontFace));
    scaled.setStyleStrategy(QFont::NoAntialias);
    return scaled;
}

QIcon applicationIcon()
{
    // Read once while the application lasts: the application and its window
    // both take it.
    static QIcon icon;
    static bool read = false;
    if (!read) {
        read = true;
        icon.addFile(QStringLiteral(":/icon.ico"));
        for (const int size : {32, 48, 64, 128, 256})
            icon.addFile(QStringLiteral(":/icons/%1x%1/apps/%2.png").arg(size).arg(QLatin1StringView(kDesktopId)),
                         QSize(size, size));
        qAddPostRoutine([] {
            icon = QIcon();
            read = false;
        });
    }
    return icon;
}

namespace {

// Settings of the whole process: the pane's accessible interface, and the
// heap's margin. A load grows the pane's buffer of tens of megabytes by
// appending to it, line by line; glibc would move a grown buffer to fresh
// pages each time and give freed ones back to the system, while with a
// margin at the top of the heap it grows them in place.
void applyProcessSettings()
{
    installPaneAccessibility();
#ifdef __GLIBC__
    mallopt(M_TOP_PAD, 64 << 20);
#endif
}

}  // namespace

void initializeApplication()
{
    applyProcessSettings();
    startPaneFaceRegistration();
    // Meanwhile, here, fontconfig gathers the system's faces, which the
    // registration needs first: the two no longer follow each other.
    QFontDatabase::families();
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
