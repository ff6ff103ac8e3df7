/*
 * Filters the application's events and forwards non-local URLs from file-open events to the link
 * source.
 */
#include "ui/links/file_open_link_feeder.h"

#include <QCoreApplication>
#include <QFileOpenEvent>

#include "core/deep_link_source.h"

namespace sondrix::ui {

FileOpenLinkFeeder::FileOpenLinkFeeder(core::DeepLinkSource* source, QObject* parent) : QObject(parent), source_(source)
{
    QCoreApplication::instance()->installEventFilter(this);
}

FileOpenLinkFeeder::~FileOpenLinkFeeder()
{
    // The application object may already be gone.
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool FileOpenLinkFeeder::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application sees events for other objects as well, hence the receiver test.
    // Returning true consumes a published event, while local files and a vanished source fall
    // through.
    if (event->type() == QEvent::FileOpen && watched == QCoreApplication::instance()) {
        const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
        // Only links: opened local files are not dataset links.
        if (source_ && url.isValid() && !url.isLocalFile()) {
            source_->publishUrl(url);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace sondrix::ui
