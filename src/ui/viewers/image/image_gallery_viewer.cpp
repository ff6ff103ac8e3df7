/*
 * Lays a dataset's images out in a scrolling grid of square tiles and creates tile widgets just
 * for the rows in view. A change of width, tile size or fit setting goes through rebuild, which
 * drops the tiles, resizes the canvas and calls syncTiles; scrolling calls syncTiles directly.
 * Each new tile fetches its file in a coroutine, decodes it on a pool thread and moves through its
 * states, which decide what paintEvent draws. Since scrolling deletes tiles at any moment, the
 * coroutine holds its tile through a QPointer and tests it after each wait.
 */
#include "ui/viewers/image/image_gallery_viewer.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "core/app_logger.h"
#include "core/globals.h"
#include "icons/icon_provider.h"
#include "rest/http/http_types.h"
#include "ui/viewers/image/image_viewer.h"
#include "ui/widgets/delayed_widget.h"

namespace sondrix::ui::viewers {

namespace {

// Gap in pixels between neighbouring tiles, across and down; none is added at the outer edges.
constexpr int kSpacing = 10;
// These bounds also clamp widths set in code through setTileWidth, not just the slider.
constexpr int kSliderMin = 150;
constexpr int kSliderMax = 600;

QString sliderText(double width)
{
    QString number = QString::number(width, 'f', 1);
    return QStringLiteral("width: ") + number + QStringLiteral(" px");
}

}  // namespace

// Spacing isn't counted here: a width of 1000 with tiles of 400 gives floor(2.5) = 2 columns, and
// a width of 300 still gives 1. A tile width of zero or less would break the division, so it
// yields one column.
int galleryColumns(int width, double tileWidth)
{
    if (tileWidth <= 0.0) {
        return 1;
    }
    return std::max(1, static_cast<int>(std::floor(width / tileWidth)));
}

// Shares the width left after the gaps, so tiles fill the row and the requested width is just a
// guide: 1000 pixels in 2 columns with a gap of 10 gives (1000 - 10) / 2 = 495. The floor of 1
// keeps the side positive in a viewport narrower than its gaps.
double galleryTileSide(int width, int columns, int spacing)
{
    const int n = std::max(1, columns);
    return std::max(1.0, static_cast<double>(width - spacing * (n - 1)) / n);
}

// --- tile ---

ImageGalleryItem::ImageGalleryItem(std::shared_ptr<browser::FileDB> file, GallerySelect onSelect, GalleryFit fit,
                                   QWidget* parent)
    : QWidget(parent), file_(std::move(file)), onSelect_(std::move(onSelect)), fit_(fit)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QProgressBar;
    // An empty range turns the bar into a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(80);
    busy_ = bar;
    layout->addWidget(busy_, 0, Qt::AlignCenter);
    // Queued, so the tile has its place (and size, which the decoding needs) before a local file is found.
    QMetaObject::invokeMethod(this, &ImageGalleryItem::startFetch, Qt::QueuedConnection);
}

// The time is converted to the local zone first, so the day shown may differ from the stored one;
// the C locale keeps day names English on every system.
QString ImageGalleryItem::hoverText() const
{
    const QDateTime local = file_->collected.toQDateTime().toLocalTime();
    return file_->name + QLatin1Char('\n') + QLocale::c().toString(local, QStringLiteral("ddd, dd-MM-yyyy"));
}

// Sole place where state_ changes after construction, so the busy bar, the notice, the painting
// and the signal stay in step. The notice exists only once a path is known, hence the null test.
void ImageGalleryItem::setState(State state)
{
    state_ = state;
    busy_->setVisible(state == State::loading);
    if (renderingNotice_) {
        renderingNotice_->setVisible(state == State::decoding);
    }
    update();
    emit stateChanged();
}

void ImageGalleryItem::startFetch()
{
    const QPointer<ImageGalleryItem> self(this);
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine frame, whereas captures would die with the temporary lambda at the first
    // suspension.
    [](QPointer<ImageGalleryItem> tile, std::shared_ptr<browser::FileDB> file) -> QCoro::Task<> {
        std::optional<QString> path;
        try {
            path = co_await file->getFileFromDisk();
        } catch (...) {
            const QString reason = rest::http::describeException(std::current_exception());
            core::logger().error(
                QStringLiteral("Error loading image: Failed to load image: ") + reason + QStringLiteral("\n"),
                std::nullopt, core::StackTrace::capture());
            if (tile) {
                tile->setState(State::failed);
            }
            co_return;
        }
        // The tile may have been scrolled out of view and deleted during the fetch.
        if (!tile) {
            co_return;
        }
        if (!path) {
            tile->setState(State::noFile);
            co_return;
        }
        tile->localPath_ = *path;
        auto* notice =
            new QLabel(QStringLiteral("Rendering large image... \n size: ") + formatBytes(QFileInfo(*path).size()));
        notice->setAlignment(Qt::AlignCenter);
        // Made before the switch to decoding, because setState shows the notice only if it already
        // exists.
        tile->renderingNotice_ = new DelayedWidget(notice, 500, tile);
        tile->layout()->addWidget(tile->renderingNotice_);
        tile->layout()->setAlignment(tile->renderingNotice_, Qt::AlignCenter);
        tile->setState(State::decoding);

        // Decoded at the size the tile shows, in device pixels.
        const double ratio = tile->devicePixelRatioF();
        // A tile of 495 at a pixel ratio of 2 asks for a box of 990 by 990, so the image stays
        // sharp on dense screens.
        const QSize box = (QSizeF(tile->size()) * ratio).toSize();
        const bool cover = tile->fit_ == GalleryFit::cover;
        const QString local = *path;
        DecodedImage decoded;
        try {
            // The worker gets copies of the path, box and fit and never touches the tile, which
            // belongs to the main thread.
            auto future = QtConcurrent::run([local, box, cover] { return decodeImageFile(local, box, cover); });
            decoded = co_await future;
        } catch (...) {
            // A throw becomes an error text beside a null image, so it takes the same path as an
            // ordinary decoding failure below.
            decoded.error = rest::http::describeException(std::current_exception());
        }
        if (!tile) {
            co_return;
        }
        if (decoded.image.isNull()) {
            core::logger().error(QStringLiteral("Error loading image: ") + decoded.error + QStringLiteral("\n"),
                                 std::nullopt, core::StackTrace::capture());
            tile->setState(State::undecodable);
            co_return;
        }
        // With the ratio set, deviceIndependentSize in paintEvent measures the image in the
        // widget's own units.
        decoded.image.setDevicePixelRatio(ratio);
        tile->image_ = std::move(decoded.image);
        tile->setState(State::shown);
    }(self, file_);
}

// The loading and decoding states draw nothing because child widgets show the progress; the other
// unfinished states draw a text, and only a shown image reaches the code after the switch.
void ImageGalleryItem::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    auto centredText = [&](const QString& text, const QColor& colour) {
        p.setPen(colour);
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
    };
    switch (state_) {
        case State::loading:
        case State::decoding:
            return;
        case State::failed:
            centredText(QStringLiteral("Could not load image."), palette().color(QPalette::WindowText));
            return;
        case State::noFile:
            p.fillRect(r, QColor(0xEE, 0xEE, 0xEE));
            centredText(QStringLiteral("No Image"), Qt::black);
            return;
        case State::undecodable:
            centredText(QStringLiteral("Could not decode this image."), palette().color(QPalette::WindowText));
            return;
        case State::shown:
            break;
    }
    // The clip rounds the corners and also trims what a covering image leaves outside the tile.
    QPainterPath clip;
    clip.addRoundedRect(r, 8, 8);
    p.setClipPath(clip);
    const QSizeF own = image_.deviceIndependentSize();
    // An image of 800 by 400 in a tile of 400 by 400 stays 800 by 400 for cover, losing 200 on
    // each side once centred, and becomes 400 by 200 for contain.
    const QSizeF shown =
        own.scaled(r.size(), fit_ == GalleryFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(r.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image_);
    if (hovered_) {
        p.fillRect(r, QColor(0, 0, 0, 128));
        centredText(hoverText(), Qt::white);
    }
}

void ImageGalleryItem::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void ImageGalleryItem::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void ImageGalleryItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing the button outside the tile cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onSelect_) {
        // The callback may replace the gallery and delete this tile.
        const GallerySelect select = onSelect_;
        const std::shared_ptr<browser::FileDB> file = file_;
        select(file);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// --- gallery ---

ImageGallery::ImageGallery(browser::FileList files, GallerySelect onSelect, QWidget* parent)
    : QWidget(parent), files_(std::move(files)), onSelect_(std::move(onSelect))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An empty gallery returns before area_, slider_ and control_ exist; their null values are
    // what the other methods test for.
    if (files_.empty()) {
        auto* empty = new QLabel(QStringLiteral("No images available."));
        empty->setObjectName(QStringLiteral("noImages"));
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty);
        return;
    }
    area_ = new QScrollArea(this);
    area_->setFrameShape(QFrame::NoFrame);
    // The canvas size is set by rebuild from the row count, so the scroll area must not stretch
    // it.
    area_->setWidgetResizable(false);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_ = new QWidget;
    area_->setWidget(canvas_);
    // The viewport can change width without the gallery being resized, for instance when the
    // vertical scroll bar appears, and the columns depend on that width.
    area_->viewport()->installEventFilter(this);
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ImageGallery::syncTiles);
    layout->addWidget(area_);

    // Kept out of the layout so that it floats over the grid; resizeEvent places it.
    control_ = new QWidget(this);
    control_->setObjectName(QStringLiteral("galleryWidthControl"));
    control_->setFixedWidth(200);
    auto* row = new QHBoxLayout(control_);
    row->setContentsMargins(4, 2, 4, 2);
    auto* icon = new QLabel;
    QColor iconColour = palette().color(QPalette::PlaceholderText);
    if (!iconColour.isValid()) {
        iconColour = Qt::gray;
    }
    iconColour.setAlpha(60);
    icon->setPixmap(icons::IconProvider::named(QStringLiteral("search"), iconColour).pixmap(16, 16));
    row->addWidget(icon);
    auto* column = new QVBoxLayout;
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setRange(kSliderMin, kSliderMax);
    slider_->setValue(static_cast<int>(tileWidth_));
    sliderLabel_ = new QLabel(sliderText(tileWidth_));
    column->addWidget(slider_);
    column->addWidget(sliderLabel_);
    row->addLayout(column);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { setTileWidth(value); });
    // A tile's fit is fixed when it is constructed, so a changed setting needs new tiles.
    connect(&core::galleryImageFitContainNotifier(), &core::ChangeNotifier::changed, this, &ImageGallery::rebuild);
}

void ImageGallery::setTileWidth(double width)
{
    width = std::clamp(width, static_cast<double>(kSliderMin), static_cast<double>(kSliderMax));
    if (width == tileWidth_) {
        return;
    }
    tileWidth_ = width;
    if (slider_) {
        // The slider holds whole numbers: for a width of 450.4 it moves to 450, and its signal
        // would call back here and overwrite tileWidth_ with 450.
        const QSignalBlocker block(slider_);
        slider_->setValue(static_cast<int>(std::lround(width)));
        sliderLabel_->setText(sliderText(width));
    }
    rebuild();
}

int ImageGallery::columns() const
{
    return area_ ? galleryColumns(area_->viewport()->width(), tileWidth_) : 0;
}

QList<ImageGalleryItem*> ImageGallery::tiles() const
{
    QList<ImageGalleryItem*> out;
    for (const auto& tile : tiles_) {
        if (tile) {
            out << tile.data();
        }
    }
    return out;
}

void ImageGallery::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (control_) {
        control_->adjustSize();
        // Keeps the control 10 pixels from the bottom right corner, above the scroll area.
        control_->move(width() - control_->width() - 10, height() - control_->height() - 10);
        control_->raise();
    }
    rebuild();
}

bool ImageGallery::eventFilter(QObject* watched, QEvent* event)
{
    if (area_ && watched == area_->viewport() && event->type() == QEvent::Resize) {
        rebuild();
    }
    return QWidget::eventFilter(watched, event);
}

// Throws away all tiles, since syncTiles leaves existing ones as they are and would keep their old
// geometry and fit.
void ImageGallery::rebuild()
{
    if (!area_) {
        return;
    }
    for (auto& tile : tiles_) {
        delete tile.data();
    }
    // One slot per file, in the same order. This comes before the canvas is resized, because a new
    // scroll range can move the scroll bar and so run syncTiles, which indexes these slots.
    tiles_.assign(files_.size(), nullptr);
    const int width = area_->viewport()->width();
    const int cols = galleryColumns(width, tileWidth_);
    const double side = galleryTileSide(width, cols, kSpacing);
    const auto count = static_cast<int>(files_.size());
    // Rounds up: 5 files in 2 columns make (5 + 1) / 2 = 3 rows, and with a side of 495 the height
    // is 3 * 495 + 2 * 10 = 1505.
    const int rows = (count + cols - 1) / cols;
    const int height = static_cast<int>(std::ceil(rows * side + (rows - 1) * kSpacing));
    canvas_->setFixedSize(std::max(1, width), std::max(1, height));
    syncTiles();
}

// Must derive columns and side exactly as rebuild does, or tiles would not match the canvas.
void ImageGallery::syncTiles()
{
    if (!area_ || files_.empty()) {
        return;
    }
    const int width = area_->viewport()->width();
    const int cols = galleryColumns(width, tileWidth_);
    const double side = galleryTileSide(width, cols, kSpacing);
    const double pitch = side + kSpacing;
    const int top = area_->verticalScrollBar()->value();
    const int bottom = top + area_->viewport()->height();
    // With a pitch of 505, a scroll value of 600 and a viewport 800 high, rows 1 to 2 are in view,
    // both ends included.
    const auto firstRow = static_cast<int>(std::floor(top / pitch));
    const auto lastRow = static_cast<int>(std::floor(bottom / pitch));
    const GalleryFit fit = core::galleryImageFitContainNotifier().value() ? GalleryFit::contain : GalleryFit::cover;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const int row = static_cast<int>(i) / cols;
        const bool inView = row >= firstRow && row <= lastRow;
        QPointer<ImageGalleryItem>& tile = tiles_[i];
        if (!inView) {
            // Deleting the tile clears the QPointer its coroutine holds, so a late result is
            // dropped; scrolling back creates a tile that fetches again.
            delete tile.data();
            tile = nullptr;
            continue;
        }
        if (tile) {
            continue;
        }
        const int col = static_cast<int>(i) % cols;
        // Positions are rounded from the exact pitch one by one, so rounding errors don't add up
        // along a row or column.
        const QRect geometry(static_cast<int>(std::lround(col * pitch)), static_cast<int>(std::lround(row * pitch)),
                             static_cast<int>(std::lround(side)), static_cast<int>(std::lround(side)));
        auto* item = new ImageGalleryItem(files_[i], onSelect_, fit, canvas_);
        item->setGeometry(geometry);
        // A child added to a parent that is already visible stays hidden until it is shown.
        item->show();
        tile = item;
    }
}

}  // namespace sondrix::ui::viewers
