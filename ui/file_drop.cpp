// SPDX-License-Identifier: MIT
// Files dropped on the pane or the drawing area, taken before the widget
// sees them.
#include "ui/file_drop.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace mira {
namespace {

// The path of the one local file a drop brings, or empty when it brings
// anything else.
QString droppedFile(const QMimeData& data)
{
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    const QFileInfo file(urls.first().toLocalFile());
    return file.isFile() ? file.absoluteFilePath() : QString();
}

class FileDrop : public QObject {
public:
    FileDrop(QObject* parent, std::function<void(const QString&)> load) : QObject(parent), load_(std::move(load)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto* drop = static_cast<QDropEvent*>(event);
        const QMimeData* data = drop->mimeData();
        // Plain text goes on to the widget; a drag of anything that names
        // files is ours alone, so the pane never inserts their names.
        if (!data || !data->hasUrls())
            return false;
        const QString path = droppedFile(*data);
        if (path.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (type == QEvent::Drop) {
            // The load, its message boxes and builds come after the drop has
            // ended, so the program that sent it is not kept waiting.
            QTimer::singleShot(0, this, [this, path] { load_(path); });
        }
        return true;
    }

private:
    std::function<void(const QString&)> load_;
};

}  // namespace

void installFileDrop(std::initializer_list<QWidget*> targets, std::function<void(const QString& path)> load)
{
    if (targets.size() == 0)
        return;
    auto* filter = new FileDrop((*targets.begin())->window(), std::move(load));
    for (QWidget* target : targets) {
        target->setAcceptDrops(true);
        target->installEventFilter(filter);
    }
}

}  // namespace mira
