#include "ui/viewers/image/image_viewer.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "core/app_logger.h"
#include "core/globals.h"
#include "ui/widgets/delayed_widget.h"
#include "ui/widgets/transient_notice.h"

namespace sondrix::ui::viewers {

namespace {

constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 40.0;
const QColor kImageBox(0xC7, 0xC7, 0xC7);

QString withoutDashes(QString uuid)
{
    return uuid.remove(QLatin1Char('-'));
}

QString renderingNotice(const QString& path)
{
    return QStringLiteral("Rendering large image... \n size: ") + formatBytes(QFileInfo(path).size());
}

}  // namespace

QString formatBytes(qint64 bytes)
{
    constexpr double step = 1024.0;
    const auto n = static_cast<double>(bytes);
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (n / step < step) {
        return QString::number(n / step, 'f', 2) + QStringLiteral(" KB");
    }
    if (n / (step * step) < step) {
        return QString::number(n / (step * step), 'f', 2) + QStringLiteral(" MB");
    }
    return QString::number(n / (step * step * step), 'f', 2) + QStringLiteral(" GB");
}

DecodedImage decodeImageFile(const QString& path, QSize boxSize, bool cover)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (!suffix.isEmpty() && !QImageReader::supportedImageFormats().contains(suffix.toLatin1())) {
            return {{}, QStringLiteral("there is no decoder for \"%1\" images").arg(suffix)};
        }
        return {{}, reader.errorString()};
    }
    if (boxSize.isValid() && !boxSize.isEmpty()) {
        QSize own = reader.size();
        if (own.isValid() && !own.isEmpty()) {
            if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
                own.transpose();
            }
            const QSize fitted = own.scaled(boxSize, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
            if (fitted.width() < own.width()) {
                reader.setScaledSize(reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
                                         ? fitted.transposed()
                                         : fitted);
            }
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {{}, reader.errorString()};
    }
    return {std::move(image), {}};
}

QString clipboardCaption(const browser::DatasetDB& dataset, const browser::FileDB& file)
{
    const QString link = core::datasetWebLink(dataset.uuid);
    const QString uuid = withoutDashes(dataset.uuid);
    QString caption = QStringLiteral("<a href=\"") + link.toHtmlEscaped() + QStringLiteral("\">") +
                      uuid.toHtmlEscaped() + QStringLiteral("</a>") + QStringLiteral("  ||  ") +
                      file.filename.toHtmlEscaped();
    if (dataset.description && !dataset.description->isEmpty()) {
        caption += QStringLiteral("<br/>") + dataset.description->toHtmlEscaped();
    }
    if (dataset.attributes.size() > 0) {
        QStringList entries;
        for (const auto& [key, value] : dataset.attributes) {
            entries << key.toHtmlEscaped() + QStringLiteral(": ") + value.toHtmlEscaped();
        }
        caption += QStringLiteral("<br/>") + entries.join(QStringLiteral("  ||  "));
    }
    return caption;
}

QString clipboardHtml(const QString& link, const QString& caption, const QByteArray& pngBase64, bool onlyImage)
{
    const QString l = link.toHtmlEscaped();
    const QString b = QString::fromLatin1(pngBase64);
    if (onlyImage) {
        return QStringLiteral("<a href=\"") + l + QStringLiteral("\">\n  <img src=\"data:image/png;base64,") + b +
               QStringLiteral("\" style=\"max-width:100%;height:auto;\">\n</a>\n");
    }
    return QStringLiteral("<p> ") + caption + QStringLiteral(" <br/></p>\n<p>\n<a href=\"") + l +
           QStringLiteral("\"> \n<img src=\"data:image/png;base64,") + b + QStringLiteral("\" \nheight=360></a></p>\n");
}

ClipboardImageWidget::ClipboardImageWidget(browser::DatasetDBPtr dataset, std::shared_ptr<browser::FileDB> file,
                                           QString localPath, QWidget* parent)
    : QWidget(parent), dataset_(std::move(dataset)), file_(std::move(file)), localPath_(std::move(localPath))
{
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void ClipboardImageWidget::setImage(const QImage& image)
{
    image_ = image;
    updateGeometry();
    update();
}

QSize ClipboardImageWidget::sizeHint() const
{
    return image_.isNull() ? QSize(0, 0) : image_.deviceIndependentSize().toSize();
}

void ClipboardImageWidget::paintEvent(QPaintEvent* /*event*/)
{
    if (image_.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), image_);
}

void ClipboardImageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<ClipboardImageWidget> self(this);
    menu->addAction(QStringLiteral("Copy image with info"), this, [self] {
        if (self) {
            self->copyToClipboard(false);
        }
    });
    menu->addAction(QStringLiteral("Copy image only"), this, [self] {
        if (self) {
            self->copyToClipboard(true);
        }
    });
    menu->popup(event->globalPosition().toPoint());
}

bool ClipboardImageWidget::copyToClipboard(bool onlyImage)
{
    QImage shot;
    try {
        if (!image_.isNull() && width() > 0 && height() > 0) {
            shot = QImage(size() * 2, QImage::Format_ARGB32_Premultiplied);
            shot.setDevicePixelRatio(2.0);
            shot.fill(Qt::transparent);
            render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        if (shot.isNull()) {
            showTransientNotice(this, QStringLiteral("Error processing image."), 2000);
            return false;
        }
    } catch (const std::exception& e) {
        std::cout << "Error processing image: " << e.what() << std::endl;
        showTransientNotice(this, QStringLiteral("Error processing image: ") + QString::fromUtf8(e.what()), 2000);
        return false;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!shot.save(&buffer, "PNG")) {
        showTransientNotice(this, QStringLiteral("Error processing image."), 2000);
        return false;
    }
    const QString uuid = dataset_ ? dataset_->uuid : QString();
    const QString link = core::datasetWebLink(uuid);
    const QString caption = (onlyImage || !dataset_ || !file_) ? QString() : clipboardCaption(*dataset_, *file_);
    auto* mime = new QMimeData;
    mime->setHtml(clipboardHtml(link, caption, png.toBase64(), onlyImage));
    mime->setImageData(shot);
    mime->setText(QFileInfo(localPath_).absoluteFilePath());
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        delete mime;
        showTransientNotice(this, QStringLiteral("Failed to copy to clipboard: no clipboard"), 2000);
        return false;
    }
    clipboard->setMimeData(mime);
    showTransientNotice(this, QStringLiteral("Image copied to clipboard"), 1000);
    return true;
}

ImageViewer::ImageViewer(QString localPath, browser::DatasetDBPtr dataset, std::shared_ptr<browser::FileDB> file,
                         QWidget* parent)
    : QWidget(parent), localPath_(std::move(localPath))
{
    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);

    area_ = new QScrollArea(this);
    area_->setAlignment(Qt::AlignCenter);
    area_->setWidgetResizable(false);
    area_->setFrameShape(QFrame::NoFrame);
    auto* box = new QWidget;
    box->setAutoFillBackground(true);
    QPalette boxPalette = box->palette();
    boxPalette.setColor(QPalette::Window, kImageBox);
    box->setPalette(boxPalette);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    image_ = new ClipboardImageWidget(std::move(dataset), std::move(file), localPath_, box);
    boxLayout->addWidget(image_);
    area_->setWidget(box);
    area_->viewport()->installEventFilter(this);

    notice_ = new QLabel(renderingNotice(localPath_));
    notice_->setAlignment(Qt::AlignCenter);
    auto* noticeBox = new QWidget(this);
    auto* noticeLayout = new QVBoxLayout(noticeBox);
    noticeLayout->addWidget(new DelayedWidget(notice_, 500), 0, Qt::AlignCenter);
    noticeBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    delayedNotice_ = noticeBox;

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("imageError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->hide();

    stack->addWidget(area_);
    stack->addWidget(delayedNotice_);
    stack->addWidget(error_);
    delayedNotice_->raise();

    const QPointer<ImageViewer> self(this);
    const QString path = localPath_;
    [](QPointer<ImageViewer> view, QString imagePath) -> QCoro::Task<> {
        DecodedImage decoded;
        try {
            auto future = QtConcurrent::run([imagePath] { return decodeImageFile(imagePath); });
            decoded = co_await future;
        } catch (const std::exception& e) {
            decoded.error = QString::fromUtf8(e.what());
        } catch (...) {
            decoded.error = QStringLiteral("unknown error");
        }
        if (!view) {
            co_return;
        }
        if (decoded.image.isNull()) {
            view->onImageError(decoded.error);
        } else {
            view->onImageLoaded(decoded.image);
        }
    }(self, path);
}

QString ImageViewer::errorText() const
{
    return error_->isHidden() ? QString() : error_->text();
}

void ImageViewer::onImageLoaded(const QImage& image)
{
    if (decoded_) {
        return;
    }
    std::cout << "image loaded" << std::endl;
    decoded_ = true;
    delayedNotice_->hide();
    image_->setImage(image);
    fitToViewport();
    emit decodingFinished();
}

void ImageViewer::fitToViewport()
{
    const QImage& image = image_->image();
    if (image.isNull()) {
        return;
    }
    // The decode may end before a pending layout gave the viewport its size: settle it first, or the image
    // would be fitted into the viewport's default size and stay that small.
    layout()->activate();
    const QSize own = image.deviceIndependentSize().toSize();
    const QSize space = area_->viewport()->size();
    zoom_ = 1.0;
    if (own.width() > space.width() || own.height() > space.height()) {
        const QSize fitted = own.scaled(space, Qt::KeepAspectRatio);
        zoom_ = std::max(kMinZoom, static_cast<double>(fitted.width()) / std::max(1, own.width()));
    }
    layoutImage();
}

void ImageViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Decoded while out of sight (the viewer of a version not shown yet): fit to the size it shows at.
    if (decoded_ && !zoomedByUser_) {
        fitToViewport();
    }
}

void ImageViewer::onImageError(const QString& error)
{
    core::logger().error(QStringLiteral("Error loading image: ") + error + QStringLiteral("\n"), std::nullopt,
                         core::StackTrace::capture());
    if (decoded_) {
        return;
    }
    decoded_ = true;
    delayedNotice_->hide();
    error_->setText(QStringLiteral("Could not decode this image: ") + error);
    error_->show();
    error_->raise();
    emit decodingFinished();
}

void ImageViewer::setZoom(double zoom)
{
    zoomedByUser_ = true;
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    layoutImage();
}

void ImageViewer::layoutImage()
{
    const QImage& image = image_->image();
    if (image.isNull()) {
        return;
    }
    const QSize shown = (QSizeF(image.deviceIndependentSize()) * zoom_).toSize().expandedTo(QSize(1, 1));
    image_->setFixedSize(shown);
    area_->widget()->setFixedSize(shown);
}

void ImageViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutImage();
}

bool ImageViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != area_->viewport()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const double steps = wheel->angleDelta().y() / 120.0;
            if (steps != 0.0) {
                setZoom(zoom_ * std::pow(1.15, steps));
            }
            return true;
        }
        case QEvent::MouseButtonPress: {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton) {
                dragFrom_ = press->position().toPoint();
            }
            return false;
        }
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (move->buttons() & Qt::LeftButton) {
                const QPoint delta = move->position().toPoint() - dragFrom_;
                dragFrom_ = move->position().toPoint();
                area_->horizontalScrollBar()->setValue(area_->horizontalScrollBar()->value() - delta.x());
                area_->verticalScrollBar()->setValue(area_->verticalScrollBar()->value() - delta.y());
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

QWidget* makeImageViewer(const QString& localPath, std::shared_ptr<browser::FileDB> file, browser::DatasetDBPtr dataset,
                         QWidget* parent)
{
    return new ImageViewer(localPath, std::move(dataset), std::move(file), parent);
}

}  // namespace sondrix::ui::viewers
