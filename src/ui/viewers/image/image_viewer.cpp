/*
 * Decodes image files within a pixel budget and shows them in a zoomable, draggable view.
 * ImageViewer decodes the whole file once on a pool thread, scaled down if it exceeds the budget,
 * fits the result to its viewport and then tracks a zoom factor relative to the file's full size.
 * When the view enlarges a reduced decode, a timer starts a second decode of just the visible
 * region, which ClipboardImageWidget paints over the coarse image. Results return to the main
 * thread through coroutines that first check that the viewer still exists. The same widget also
 * copies what it displays to the clipboard.
 */
#include "ui/viewers/image/image_viewer.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>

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
#include <QScreen>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "core/app_logger.h"
#include "core/globals.h"
#include "ui/viewers/image/png_stream.h"
#include "ui/widgets/delayed_widget.h"
#include "ui/widgets/transient_notice.h"

namespace sondrix::ui::viewers {

namespace {

// Starting value of the least zoom in practice: fitToViewport lowers a viewer's own limit when an
// image needs a smaller factor to fit.
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 40.0;
const QColor kImageBox(0xC7, 0xC7, 0xC7);

// Takes the string by value, so removing the dashes leaves the caller's uuid intact.
QString withoutDashes(QString uuid)
{
    return uuid.remove(QLatin1Char('-'));
}

QString renderingNotice(const QString& path)
{
    return QStringLiteral("Rendering large image... \n size: ") + formatBytes(QFileInfo(path).size());
}

}  // namespace

// Steps by 1024 with two decimals: 1023 gives "1023 B" and 1536 gives "1.50 KB". GB is the last
// unit, so larger sizes just get larger numbers.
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

// Four times the pixels of the primary screen, counted as at least 1920 by 1080: the least budget
// is 4 * 2073600 = 8294400 pixels, which also applies without a screen. The products are taken in
// 64 bits.
qint64 imageDecodeBudget()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSizeF pixels = screen ? QSizeF(screen->size()) * screen->devicePixelRatio() : QSizeF(1920, 1080);
    return 4 * std::max<qint64>(qint64(pixels.width()) * qint64(pixels.height()), 1920 * 1080);
}

namespace {

constexpr int kAllocationLimitMb = 1024;

void limitAllocations()
{
    // Above Qt's default so that large non-PNG images decode whole, and at most 1 GB for any one image.
    static std::once_flag once;
    // The limit is global to the process and decodes run on several pool threads, so it is set
    // exactly once.
    std::call_once(once, [] { QImageReader::setAllocationLimit(kAllocationLimitMb); });
}

// Shrinks both sides by the square root of the excess, which keeps the proportions: 8000 by 4000
// with a limit of 8000000 pixels has a factor of 0.5 and becomes 4000 by 2000. A limit of zero or
// less means none, and no side falls below 1.
QSize withinPixels(QSize size, qint64 maxPixels)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    if (maxPixels <= 0 || pixels <= maxPixels) {
        return size;
    }
    const double factor = std::sqrt(static_cast<double>(maxPixels) / static_cast<double>(pixels));
    return QSize(std::max(1, static_cast<int>(size.width() * factor)),
                 std::max(1, static_cast<int>(size.height() * factor)));
}

// The PNG region decoder is given no orientation, so images stored turned or mirrored go through
// QImageReader instead.
bool streamsAsPng(QImageReader& reader, const QString& path)
{
    return reader.format() == "png" && reader.transformation() == QImageIOHandler::TransformationNone &&
           isStreamablePng(path);
}

}  // namespace

// Runs on a worker and reports failure as a null image with an error text. The third field is the
// upright full size of the file even when the image is scaled down, because zoom and regions are
// measured against it. An invalid box leaves just the pixel limit in force.
DecodedImage decodeImageFile(const QString& path, QSize boxSize, bool cover, qint64 maxPixels)
{
    limitAllocations();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        // The suffix serves only to word the message: a known suffix on an unreadable file gets
        // the reader's own error.
        if (!suffix.isEmpty() && !QImageReader::supportedImageFormats().contains(suffix.toLatin1())) {
            return {{}, QStringLiteral("there is no decoder for \"%1\" images").arg(suffix), {}};
        }
        return {{}, reader.errorString(), {}};
    }
    // The quarter-turn bit is also part of the 270 degree and the mirrored quarter-turn values, so
    // one test covers each case where width and height swap.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    QSize own = reader.size();
    // The reader reports the size as stored: 4000 by 3000 with a quarter turn is shown as 3000 by
    // 4000.
    QSize shown = own.isValid() && turned ? own.transposed() : own;
    if (own.isValid() && !own.isEmpty()) {
        QSize fitted = shown;
        if (boxSize.isValid() && !boxSize.isEmpty()) {
            // Covering a box of 990 by 990 with an image of 4000 by 3000 gives 1320 by 990. The
            // bound keeps an image smaller than the box at its own size instead of enlarging it.
            fitted =
                shown.scaled(boxSize, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio).boundedTo(shown);
        }
        fitted = withinPixels(fitted, maxPixels);
        if (fitted.width() < shown.width()) {
            if (streamsAsPng(reader, path)) {
                QString error;
                // Streaming yields the reduced image without first holding the full one; the
                // region is the whole file here.
                QImage image = decodePngRegion(path, QRect(QPoint(0, 0), own), fitted, &error);
                if (image.isNull()) {
                    return {{}, error, shown};
                }
                return {std::move(image), {}, shown};
            }
            // The reader scales before it turns the image, so the requested size has to be in the
            // stored orientation.
            reader.setScaledSize(turned ? fitted.transposed() : fitted);
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {{}, reader.errorString(), shown};
    }
    // Some formats don't tell their size before being read; the decoded image then supplies it.
    if (!shown.isValid()) {
        shown = image.size();
    }
    return {std::move(image), {}, shown};
}

// Reads one part of the file, given in file pixels, for decodeDetail. The target never exceeds the
// region, since enlarging while decoding would add no detail.
DecodedImage decodeImageRegion(const QString& path, const QRect& region, QSize target)
{
    limitAllocations();
    QImageReader reader(path);
    if (!reader.canRead()) {
        return {{}, reader.errorString(), {}};
    }
    const QSize own = reader.size();
    target = target.boundedTo(region.size());
    if (streamsAsPng(reader, path)) {
        QString error;
        QImage image = decodePngRegion(path, region, target, &error);
        return {std::move(image), error, own};
    }
    // Other formats: the region of the file as it is stored (the sharper decode is skipped for turned ones).
    if (reader.transformation() != QImageIOHandler::TransformationNone) {
        return {{}, QStringLiteral("turned image"), own};
    }
    // The clip applies to the file's pixels and the scaling to the clipped part, so the result has
    // the target size.
    reader.setClipRect(region);
    reader.setScaledSize(target);
    QImage image = reader.read();
    return {image, image.isNull() ? reader.errorString() : QString(), own};
}

// Names, descriptions and attributes are escaped because the caption is inserted into HTML as it
// is. The visible uuid loses its dashes while the link is built from the unchanged one; the
// description and attribute lines are left out when empty.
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

// The link is escaped here but the caption is not: it must arrive as finished HTML, as
// clipboardCaption returns it. The PNG is embedded as a data URI, so the pasted image needs no
// file. With onlyImage the caption is ignored.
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
    // With this policy Qt delivers right clicks to the mouse handlers, where mouseReleaseEvent
    // opens the copy menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

// The image may hold fewer pixels than the file; fullSize keeps the file's dimensions, or the
// image's own if none are known. An overlay from a former image is dropped.
void ClipboardImageWidget::setImage(const QImage& image, QSize fullSize)
{
    image_ = image;
    fullSize_ = fullSize.isValid() ? fullSize : image.deviceIndependentSize().toSize();
    detail_ = QImage();
    updateGeometry();
    update();
}

// The region is in file pixels, not widget pixels, so the overlay stays in place at any widget
// size. A null image removes it.
void ClipboardImageWidget::setDetail(const QImage& detail, const QRect& region)
{
    detail_ = detail;
    detailRegion_ = region;
    update();
}

QSize ClipboardImageWidget::sizeHint() const
{
    return image_.isNull() ? QSize(0, 0) : fullSize_;
}

void ClipboardImageWidget::paintEvent(QPaintEvent* /*event*/)
{
    if (image_.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), image_);
    if (!detail_.isNull() && !fullSize_.isEmpty()) {
        // Maps file pixels to the widget: with a file 8000 wide in a widget 2000 wide the factor
        // is 0.25, so a region at x 4000 and 2000 wide is drawn at 1000 and 500 wide.
        const double sx = static_cast<double>(width()) / fullSize_.width();
        const double sy = static_cast<double>(height()) / fullSize_.height();
        const QRectF at(detailRegion_.x() * sx, detailRegion_.y() * sy, detailRegion_.width() * sx,
                        detailRegion_.height() * sy);
        p.drawImage(at, detail_);
    }
}

void ClipboardImageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu has to delete itself when it closes.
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

// Copies what the widget paints, at its present zoom and with any sharper overlay, instead of the
// file's contents. Each failure shows a notice and returns false before the clipboard is changed.
bool ClipboardImageWidget::copyToClipboard(bool onlyImage)
{
    QImage shot;
    try {
        if (!image_.isNull() && width() > 0 && height() > 0) {
            // Twice the pixels at a ratio of 2 keeps the layout and doubles the resolution: a
            // widget of 500 by 300 gives a PNG of 1000 by 600.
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
    // Programs that accept only plain text paste the path of the local file.
    mime->setText(QFileInfo(localPath_).absoluteFilePath());
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        // Ownership of the data passes to the clipboard in setMimeData, so without a clipboard it
        // must be freed here.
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
    : QWidget(parent), localPath_(std::move(localPath)), budget_(imageDecodeBudget())
{
    // The timer comes first because the scroll bars connected in buildImageArea lead to
    // scheduleDetail, which uses it; decoding starts last, when the widgets its result touches
    // exist.
    detailTimer_ = new core::DelayTimer(this);
    detailTimer_->setSingleShot(true);
    detailTimer_->setInterval(150);
    connect(detailTimer_, &core::DelayTimer::timeout, this, &ImageViewer::decodeDetail);
    auto* stack = new QStackedLayout(this);
    // All layers stay visible at once, so the notice and the error can lie over the image area.
    stack->setStackingMode(QStackedLayout::StackAll);
    buildImageArea(std::move(dataset), std::move(file));
    buildNotices();
    stack->addWidget(area_);
    stack->addWidget(delayedNotice_);
    stack->addWidget(error_);
    delayedNotice_->raise();
    startDecoding();
}

void ImageViewer::buildImageArea(browser::DatasetDBPtr dataset, std::shared_ptr<browser::FileDB> file)
{
    area_ = new QScrollArea(this);
    area_->setAlignment(Qt::AlignCenter);
    // layoutImage sets the box size from the zoom, so the scroll area must leave it alone.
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
    // Wheel and drag events arrive at the viewport, not at this widget; eventFilter turns them
    // into zooming and panning.
    area_->viewport()->installEventFilter(this);
    connect(area_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ImageViewer::scheduleDetail);
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ImageViewer::scheduleDetail);
}

void ImageViewer::buildNotices()
{
    notice_ = new QLabel(renderingNotice(localPath_));
    notice_->setAlignment(Qt::AlignCenter);
    auto* noticeBox = new QWidget(this);
    auto* noticeLayout = new QVBoxLayout(noticeBox);
    noticeLayout->addWidget(new DelayedWidget(notice_, 500), 0, Qt::AlignCenter);
    // The notice covers the image area, and without this it would take the wheel and mouse events
    // meant for it.
    noticeBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    delayedNotice_ = noticeBox;

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("imageError"));
    // The error text may contain characters of a file name or decoder message that would otherwise
    // be read as markup.
    error_->setTextFormat(Qt::PlainText);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->hide();
}

void ImageViewer::startDecoding()
{
    const QPointer<ImageViewer> self(this);
    const QString path = localPath_;
    // Path and budget are coroutine parameters, so they outlive this call and even the viewer; the
    // QPointer is tested once the worker is done.
    [](QPointer<ImageViewer> view, QString imagePath, qint64 budget) -> QCoro::Task<> {
        DecodedImage decoded;
        try {
            auto future =
                QtConcurrent::run([imagePath, budget] { return decodeImageFile(imagePath, {}, false, budget); });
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
            // Set before onImageLoaded, which takes the zoom reference from it.
            view->fullSize_ = decoded.fullSize;
            view->onImageLoaded(decoded.image);
        }
    }(self, path, budget_);
}

QString ImageViewer::errorText() const
{
    // isHidden reflects the explicit hide and show calls, so the text is also reported while the
    // viewer itself isn't on screen.
    return error_->isHidden() ? QString() : error_->text();
}

void ImageViewer::onImageLoaded(const QImage& image)
{
    // decoded_ marks the decode as finished, whether it succeeded or failed; the first outcome
    // stands and decodingFinished is emitted once.
    if (decoded_) {
        return;
    }
    std::cout << "image loaded" << std::endl;
    decoded_ = true;
    delayedNotice_->hide();
    image_->setImage(image, fullSize_.isValid() ? fullSize_ : image.deviceIndependentSize().toSize());
    fitToViewport();
    emit decodingFinished();
}

// Large images are reduced to fit and small ones stay at zoom 1: 4000 by 3000 in a viewport of
// 1000 by 600 fits as 800 by 600, a zoom of 0.2.
void ImageViewer::fitToViewport()
{
    const QImage& image = image_->image();
    if (image.isNull()) {
        return;
    }
    // The decode may end before a pending layout gave the viewport its size: settle it first, or the image
    // would be fitted into the viewport's default size and stay that small.
    layout()->activate();
    const QSize own = image_->fullSize();
    const QSize space = area_->viewport()->size();
    zoom_ = 1.0;
    if (own.width() > space.width() || own.height() > space.height()) {
        const QSize fitted = own.scaled(space, Qt::KeepAspectRatio);
        // A huge image fits even below the usual least zoom.
        zoom_ = static_cast<double>(fitted.width()) / std::max(1, own.width());
        // An image 40000 wide fitted to 800 needs 0.02, so the limit drops from 0.05 to that;
        // otherwise the first wheel step would jump away from the fitted size.
        minZoom_ = std::min(kMinZoom, zoom_);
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
    // Logged before the test below, so an error after a finished decode still leaves a trace.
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

// Marks the zoom as the user's choice, which stops showEvent from fitting the image again. The
// value is clamped, so callers may pass any factor.
void ImageViewer::setZoom(double zoom)
{
    zoomedByUser_ = true;
    zoom_ = std::clamp(zoom, minZoom_, kMaxZoom);
    layoutImage();
}

// Applies zoom_ to the file's full size, not to the decoded image, so a reduced decode takes the
// same space as a full one. At least one pixel remains at tiny zooms.
void ImageViewer::layoutImage()
{
    const QImage& image = image_->image();
    if (image.isNull()) {
        return;
    }
    const QSize shown = (QSizeF(image_->fullSize()) * zoom_).toSize().expandedTo(QSize(1, 1));
    // A new scale makes the present overlay outdated; a call that leaves the size unchanged keeps
    // it.
    if (shown != image_->size()) {
        image_->setDetail({}, {});
    }
    image_->setFixedSize(shown);
    area_->widget()->setFixedSize(shown);
    scheduleDetail();
}

void ImageViewer::scheduleDetail()
{
    const QImage& image = image_->image();
    // A decode as wide as the file already holds every pixel, so a region decode could add
    // nothing.
    if (image.isNull() || image.width() >= image_->fullSize().width()) {
        return;
    }
    // Only while the view shows the image larger than the scaled decode holds it.
    const double shownPixels = image_->width() * devicePixelRatioF();
    // The margin of 5 percent avoids decodes without visible gain: for an image decoded 4000 wide
    // at a ratio of 2, a widget of 2000 needs 4000 pixels and starts nothing, while one of 2200
    // needs 4400, above 4200.
    if (shownPixels > image.width() * 1.05) {
        detailTimer_->start();
    }
}

// Finds the part of the image in the viewport, converts it to file pixels and decodes it at the
// resolution of the screen.
void ImageViewer::decodeDetail()
{
    const QSize full = image_->fullSize();
    if (image_->image().isNull() || full.isEmpty() || image_->width() <= 0) {
        return;
    }
    const QRect inSight =
        QRect(image_->mapFrom(area_->viewport(), QPoint(0, 0)), area_->viewport()->size()).intersected(image_->rect());
    if (inSight.isEmpty()) {
        return;
    }
    // With a file 8000 wide shown at 4000 the factor is 2, so a visible part at x 500 and 1000
    // wide becomes x 1000 and 2000 wide. Fractions are rounded outwards, then cut to the file's
    // bounds.
    const double toFile = static_cast<double>(full.width()) / image_->width();
    const QRect region =
        QRectF(inSight.x() * toFile, inSight.y() * toFile, inSight.width() * toFile, inSight.height() * toFile)
            .toAlignedRect()
            .intersected(QRect(QPoint(0, 0), full));
    const QSize target = withinPixels((QSizeF(inSight.size()) * devicePixelRatioF()).toSize(), budget_);
    // Each request takes a new number, and the coroutine compares its own with the latest, since
    // pool threads may finish in another order.
    const quint64 generation = ++detailGeneration_;
    const QPointer<ImageViewer> self(this);
    const QString path = localPath_;
    [](QPointer<ImageViewer> view, QString imagePath, QRect part, QSize size, quint64 wanted) -> QCoro::Task<> {
        DecodedImage decoded;
        try {
            auto future =
                QtConcurrent::run([imagePath, part, size] { return decodeImageRegion(imagePath, part, size); });
            decoded = co_await future;
        } catch (...) {
            // A failed region decode isn't reported: the coarse image stays on screen.
            co_return;
        }
        // A newer view of the image (zoom, scroll) supersedes this one.
        if (view && view->detailGeneration_ == wanted && !decoded.image.isNull()) {
            view->image_->setDetail(decoded.image, part);
        }
    }(self, path, region, target, generation);
}

void ImageViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The zoom is kept when the window changes size; more of the image may be in sight, so a
    // sharper decode may be due.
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
            // An ordinary wheel notch reports 120, so each notch scales by 1.15 and three give
            // about 1.52. Fine-grained devices yield fractions of a step.
            const double steps = wheel->angleDelta().y() / 120.0;
            if (steps != 0.0) {
                setZoom(zoom_ * std::pow(1.15, steps));
            }
            // Consumed even without a vertical step, or the scroll area would scroll as well.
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
                // Measured from the last move, since dragFrom_ advances each time. Dragging 10
                // pixels to the right lowers the scroll value by 10, so the image follows the
                // pointer.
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

// Here the file comes before the dataset, while the constructor takes them the other way round.
QWidget* makeImageViewer(const QString& localPath, std::shared_ptr<browser::FileDB> file, browser::DatasetDBPtr dataset,
                         QWidget* parent)
{
    return new ImageViewer(localPath, std::move(dataset), std::move(file), parent);
}

}  // namespace sondrix::ui::viewers
