#include "ui/opened/drop/dataset_drop_target.h"

#include <vector>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMimeData>
#include <QPainter>

#include "browser/error_text.h"
#include "browser/file_upload.h"
#include "browser/local_db_manager.h"
#include "browser/remote_local_mapping.h"
#include "core/app_logger.h"
#include "core/delay_timer.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/stack_trace.h"
#include "core/theme.h"
#include "core/uncaught_errors.h"
#include "ui/widgets/console_line.h"

namespace sondrix::ui::opened {

using browser::DatasetDBPtr;
using browser::FileDB;

namespace {

// A Gaussian blur of sigma 10 in both directions (the effect's radius is about three sigmas).
constexpr qreal kBlurRadius = 30.0;

QImage blurredImage(const QPixmap& source)
{
    QGraphicsScene scene;
    auto* item = scene.addPixmap(source);
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(kBlurRadius);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    scene.render(&p, QRectF(out.rect()), QRectF(source.rect()));
    p.end();
    out.setDevicePixelRatio(source.devicePixelRatio());
    return out;
}

bool isDark(const QWidget* widget)
{
    if (const auto* theme = widget->window()->findChild<core::ThemeNotifier*>()) {
        return theme->isDark();
    }
    return core::SettingsManager::getIsDarkMode();
}

bool isConnected()
{
    return core::connCheck().status == core::ConnectionStatus::connected;
}

QStringList localFiles(const QMimeData* mime)
{
    QStringList out;
    if (!mime) {
        return out;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            out << url.toLocalFile();
        }
    }
    return out;
}

// Starts the uploads of one drop `uploadSpacingMs` apart and waits for all of them; the uuid of the last
// file that became a file of the dataset, empty when none did.
QCoro::Task<QString> uploadAll(QStringList paths, DatasetDBPtr dataset, DatasetDropTarget::SingleUpload upload)
{
    std::vector<QCoro::Task<QString>> pending;
    QString lastUuid;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i > 0) {
            const std::chrono::milliseconds pause(DatasetDropTarget::uploadSpacingMs);
            co_await core::sleepFor(pause);
        }
        std::shared_ptr<FileDB> file;
        try {
            file = browser::DatasetUtils::ioFile2FileDB(QFileInfo(paths[i]), dataset);
        } catch (...) {
            core::logger().error(QStringLiteral("Cannot add the dropped file ") + paths[i] + QStringLiteral(": "),
                                 browser::currentErrorText());
            continue;
        }
        lastUuid = file->uuid;
        const QString path = paths[i];
        pending.push_back(upload(file, path));
    }
    for (auto& task : pending) {
        co_await std::move(task);
    }
    co_return lastUuid;
}

// The panel's refreshes when it set them, else the dataset view's own re-reads while connected; a failure is
// logged, never thrown.
QCoro::Task<> refreshAfterUpload(DatasetDBPtr dataset, DatasetDropTarget::Refresh refreshLocal,
                                 DatasetDropTarget::Refresh refreshRemote)
{
    try {
        if (refreshLocal) {
            co_await refreshLocal();
        } else if (isConnected()) {
            co_await dataset->updateLocalDs();
        }
        if (refreshRemote) {
            co_await refreshRemote();
        } else if (isConnected()) {
            co_await dataset->updateRemoteDsAndSyncToLocalDb();
        }
    } catch (...) {
        core::logger().error(QStringLiteral("Failed to refresh the dataset after the upload: "),
                             browser::currentErrorText(), core::StackTrace::capture());
    }
}

}  // namespace

DropOverlay::DropOverlay(QString text, QWidget* area) : QWidget(area), text_(std::move(text))
{
    setObjectName(QStringLiteral("dropOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void DropOverlay::cover()
{
    QWidget* area = parentWidget();
    hide();
    blurred_ = blurredImage(area->grab());
    setGeometry(area->rect());
    raise();
    show();
}

void DropOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!blurred_.isNull()) {
        p.drawImage(rect(), blurred_);
    }
    const bool dark = isDark(this);
    p.fillRect(rect(), dark ? QColor(0, 0, 0, 128) : QColor(255, 255, 255, 128));
    QFont f = font();
    f.setPixelSize(25);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(dark ? Qt::white : Qt::black);
    p.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, text_);
}

DatasetDropTarget::DatasetDropTarget(const AppServices& services, DatasetDBPtr dataset, QWidget* target)
    : QObject(target), services_(services), dataset_(std::move(dataset)), target_(target)
{
    setObjectName(QStringLiteral("datasetDropTarget"));
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

void DatasetDropTarget::setOnScreen(OnScreen onScreen)
{
    onScreen_ = std::move(onScreen);
}

void DatasetDropTarget::setRefreshers(Refresh local, Refresh remote)
{
    refreshLocal_ = std::move(local);
    refreshRemote_ = std::move(remote);
}

void DatasetDropTarget::setUploader(SingleUpload upload)
{
    upload_ = std::move(upload);
}

void DatasetDropTarget::setDragging(bool dragging)
{
    if (dragging_ == dragging) {
        return;
    }
    dragging_ = dragging;
    if (dragging) {
        consoleLine(QStringLiteral("drag entered"));
        if (!overlay_ && target_) {
            overlay_ = new DropOverlay(
                QStringLiteral("Drop files here to add them to this dataset (") + dataset_->name + QLatin1Char(')'),
                target_);
        }
        if (overlay_) {
            overlay_->cover();
        }
    } else if (overlay_) {
        overlay_->hide();
    }
    emit draggingChanged(dragging);
}

bool DatasetDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != target_) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop) {
        return false;
    }
    const bool onScreen = onScreen_ ? onScreen_() : target_->isVisible();
    if (!onScreen) {
        event->ignore();
        return true;
    }
    switch (type) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (localFiles(drag->mimeData()).isEmpty()) {
                drag->ignore();
                return true;
            }
            drag->acceptProposedAction();
            setDragging(true);
            return true;
        }
        case QEvent::DragLeave:
            setDragging(false);
            return true;
        default: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drop ends the drag first.
            setDragging(false);
            const QStringList files = localFiles(drop->mimeData());
            if (files.isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            core::detach(uploadFilesToDataset(files));
            return true;
        }
    }
}

QCoro::Task<> DatasetDropTarget::uploadFilesToDataset(QStringList paths)
{
    if (paths.isEmpty()) {
        co_return;
    }
    // Copies: the panel and this object may go while the uploads run.
    const QPointer<DatasetDropTarget> self(this);
    const DatasetDBPtr dataset = dataset_;
    const AppServices services = services_;
    const SingleUpload upload =
        upload_ ? upload_ : SingleUpload([services](std::shared_ptr<FileDB> file, QString path) {
            return uploadSingleFile(services, std::move(file), std::move(path));
        });
    const Refresh refreshLocal = refreshLocal_;
    const Refresh refreshRemote = refreshRemote_;

    QCoro::Task<QString> uploads = uploadAll(paths, dataset, upload);
    const QString lastUuid = co_await std::move(uploads);
    QCoro::Task<> refresh = refreshAfterUpload(dataset, refreshLocal, refreshRemote);
    co_await std::move(refresh);
    consoleLine(QStringLiteral("uploaded all files to (") + dataset->name + QLatin1Char(' ') +
                dataset->collected.toText() + QLatin1Char(')'));
    if (!self || lastUuid.isEmpty()) {
        co_return;
    }
    for (const auto& f : dataset->files) {
        if (f->uuid == lastUuid) {
            emit self->fileToPlot(f);
            break;
        }
    }
}

QCoro::Task<QString> DatasetDropTarget::uploadSingleFile(AppServices services, std::shared_ptr<FileDB> file,
                                                         QString path)
{
    const QString uuid = file->uuid;
    bool uploaded = false;
    try {
        co_await browser::uploadFileFromFileDB(file, path);
        uploaded = true;
    } catch (...) {
        core::logger().error(QStringLiteral("Remote upload failed for ") + file->name +
                                 QStringLiteral(", persisting locally as unsynchronized: "),
                             browser::currentErrorText(), core::StackTrace::capture());
    }
    if (uploaded) {
        co_return uuid;
    }
    try {
        const DatasetDBPtr dataset = file->dataset.lock();
        if (!dataset) {
            throw std::runtime_error("the dataset view is gone");
        }
        co_await dataset->updateLocalDs();
        if (!dataset->localDataset) {
            co_await dataset->syncRemoteToLocalIfMissing();
        }
        const QFileInfo source(path);
        co_await services.mirror().addFileFromFileDB(file, source);
    } catch (...) {
        core::logger().error(
            QStringLiteral("Failed to persist unsynchronized file ") + file->name + QStringLiteral(" locally: "),
            browser::currentErrorText(), core::StackTrace::capture());
    }
    co_return uuid;
}

}  // namespace sondrix::ui::opened
