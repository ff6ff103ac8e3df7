/*
 * Lays the pages out in one column in content pixels, maps that column onto the scroll bars and
 * paints the part in view. Sizes from the host enter through onPageSizes, which leads to relayout,
 * updateScrollBars and a repaint. paintEvent draws the images the cache holds and then calls
 * requestRenders; the answer reaches onRendered, which triggers the next paint, so the view fills
 * up over several paints. Mouse drags become select calls on the host, and the parts that come
 * back are painted over the pages. setPageCount has to come before the sizes, since a batch
 * reaching past the page count is dropped.
 */
#include "webviewers/pdf_page_view.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace sondrix::webviewers {

namespace {

// A page whose size is not known yet, before any is: A4.
const QSizeF kDefaultPoints(595, 842);
// The bars' range in steps stays well inside an int.
constexpr double kMaxSteps = 1e9;
// The worker renders in order, so a short queue keeps fast scrolling from piling up pages that
// have left the view.
constexpr int kRendersAtOnce = 2;
constexpr int kAutoScrollMs = 30;
// Used to reckon an image's memory before it exists. At 4 bytes the 256 MiB budget holds
// 67,108,864 pixels, such as one page of 8192 x 8192.
constexpr int kBytesPerPixel = 4;

}  // namespace

// scale_ is widget pixels per point: at 96 dpi it is 96 / 72 = 1.333, so a page 595 points wide
// takes about 793 pixels.
PdfPageView::PdfPageView(PdfDocumentHost* host, QWidget* parent)
    : QAbstractScrollArea(parent), host_(host), scale_(logicalDpiY() / 72.0)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    autoScroll_.setInterval(kAutoScrollMs);
    connect(&autoScroll_, &QTimer::timeout, this, &PdfPageView::autoScroll);
    connect(host_, &PdfDocumentHost::pageSizesKnown, this, &PdfPageView::onPageSizes);
    connect(host_, &PdfDocumentHost::pageRendered, this, &PdfPageView::onRendered);
    connect(host_, &PdfDocumentHost::selected, this, [this](const QList<PdfTextPart>& parts) {
        selection_ = parts;
        viewport()->update();
    });
}

// Every page starts as unknown, so the first layout rests on estimates alone. A negative count is
// taken as zero.
void PdfPageView::setPageCount(int count)
{
    points_.assign(static_cast<size_t>(std::max(0, count)), QSizeF());
    tops_.assign(points_.size(), 0.0);
    known_.assign(points_.size(), false);
    measuring_.clear();
    sized_ = 0;
    leading_ = 0;
    widestPoints_ = 0;
    relayout(0);
}

bool PdfPageView::isSized(int page) const
{
    return page >= 0 && page < pageCount() && known_[static_cast<size_t>(page)];
}

// `page` must exist; there is no range check here. An unknown page takes the size of the last page
// in the unbroken known run from the start, not of its nearest known neighbour: with 0 to 9 and 50
// known, page 51 is estimated from page 9.
QSizeF PdfPageView::pointSize(int page) const
{
    if (known_[static_cast<size_t>(page)]) {
        return points_[static_cast<size_t>(page)];
    }
    // Pages of a document are mostly of one size.
    return leading_ > 0 ? points_[static_cast<size_t>(leading_ - 1)] : kDefaultPoints;
}

void PdfPageView::onPageSizes(int first, const QList<QSizeF>& sizes)
{
    // A batch that does not fit as a whole is dropped before anything is written.
    if (first < 0 || first + sizes.size() > pageCount()) {
        return;
    }
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const auto page = static_cast<size_t>(first + i);
        // An invalid size becomes an empty page: it takes no height, is never rendered and gets no
        // message.
        points_[page] = sizes[i].isValid() ? sizes[i] : QSizeF(0, 0);
        // A page can be reported twice, by measure() and by its batch, but must count only once in
        // sized_.
        if (!known_[page]) {
            known_[page] = true;
            ++sized_;
        }
        measuring_.remove(first + static_cast<int>(i));
        widestPoints_ = std::max(widestPoints_, sizes[i].width());
    }
    // Also steps over pages that were measured ahead of their batch.
    while (leading_ < pageCount() && known_[static_cast<size_t>(leading_)]) {
        ++leading_;
    }
    // Tops before `first` stay right: leading_ moves only when this batch reaches page leading_,
    // so the pages whose estimate changes all lie after `first`.
    relayout(first);
}

// Recomputes the tops from `fromPage` on, building on the top of the page before it, which must be
// right already. With pages of 595 x 842 points at scale 1.333, page 0 starts at 6 and page 1 at 6
// + 1122.67 + 6 = 1134.67.
void PdfPageView::relayout(int fromPage)
{
    const int count = pageCount();
    double y = fromPage > 0
                   ? tops_[static_cast<size_t>(fromPage - 1)] + pointSize(fromPage - 1).height() * scale_ + kSpacing
                   : kMargin;
    for (int page = fromPage; page < count; ++page) {
        tops_[static_cast<size_t>(page)] = y;
        y += pointSize(page).height() * scale_ + kSpacing;
    }
    // Estimated pages count towards the width too. While sized_ < count some page is unknown, so
    // leading_ is a valid index.
    const double widest = std::max(widestPoints_, sized_ < count ? pointSize(leading_).width() : 0.0);
    contentWidth_ = widest * scale_ + 2 * kMargin;
    // The loop added a gap after the last page; the bottom margin takes its place.
    contentHeight_ = count > 0 ? y - kSpacing + kMargin : 0;
    updateScrollBars();
    viewport()->update();
}

void PdfPageView::updateScrollBars()
{
    const QSize area = viewport()->size();
    // A whole number of at least 1, so scrolling stays exact to the pixel up to 1e9 pixels. A
    // content height of 2.5e9 gives a unit of 3 and about 833 million steps.
    unitY_ = std::max(1.0, std::ceil(contentHeight_ / kMaxSteps));
    unitX_ = std::max(1.0, std::ceil(contentWidth_ / kMaxSteps));
    const double keepY = offsetY();
    // Content smaller than the viewport gives the range 0 to 0, so there is nothing to scroll.
    verticalScrollBar()->setRange(0, static_cast<int>(std::max(0.0, (contentHeight_ - area.height()) / unitY_)));
    verticalScrollBar()->setPageStep(std::max(1, static_cast<int>(area.height() / unitY_)));
    verticalScrollBar()->setSingleStep(std::max(1, static_cast<int>(40 / unitY_)));
    verticalScrollBar()->setValue(static_cast<int>(keepY / unitY_));
    horizontalScrollBar()->setRange(0, static_cast<int>(std::max(0.0, (contentWidth_ - area.width()) / unitX_)));
    horizontalScrollBar()->setPageStep(std::max(1, static_cast<int>(area.width() / unitX_)));
    horizontalScrollBar()->setSingleStep(std::max(1, static_cast<int>(40 / unitX_)));
}

double PdfPageView::offsetY() const
{
    return verticalScrollBar()->value() * unitY_;
}

double PdfPageView::offsetX() const
{
    return horizontalScrollBar()->value() * unitX_;
}

// The rectangle may lie wholly outside the viewport, with negative coordinates for pages scrolled
// past.
QRectF PdfPageView::pageRect(int page) const
{
    if (page < 0 || page >= pageCount()) {
        return {};
    }
    const QSizeF size = pointSize(page) * scale_;
    // Centres the page in the wider of content and viewport: a page 800 wide in a viewport of 1000
    // starts at x = 100.
    const double x = (std::max(contentWidth_, double(viewport()->width())) - size.width()) / 2 - offsetX();
    return {QPointF(x, tops_[static_cast<size_t>(page)] - offsetY()), size};
}

// Binary search for the last page starting at or above `contentY`, which needs tops_ in ascending
// order. The gap below a page counts as that page, and the margin above page 0 is clamped to page
// 0. Without pages the result is 0, no valid index, so callers check the count first.
int PdfPageView::pageAtY(double contentY) const
{
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), contentY);
    return std::clamp(static_cast<int>(after - tops_.begin()) - 1, 0, std::max(0, pageCount() - 1));
}

std::pair<int, int> PdfPageView::visiblePages() const
{
    if (pageCount() == 0) {
        return {-1, -1};
    }
    const double top = offsetY();
    const double bottom = top + viewport()->height();
    int first = pageAtY(top);
    // Only the gap below this page is in view, so the next page is the first one.
    if (tops_[static_cast<size_t>(first)] + pointSize(first).height() * scale_ <= top) {
        ++first;
    }
    const int last = pageAtY(bottom);
    // A viewport lying entirely within a gap shows no page. The -1 also ends the callers' loops at
    // once.
    if (first > last || first >= pageCount()) {
        return {-1, -1};
    }
    return {first, last};
}

std::optional<PdfPagePoint> PdfPageView::pageAt(QPointF viewportPoint) const
{
    if (pageCount() == 0) {
        return std::nullopt;
    }
    const int page = pageAtY(viewportPoint.y() + offsetY());
    const QRectF rect = pageRect(page);
    const QSizeF points = pointSize(page);
    // An empty page has no area to map a point into, and the divisions below would be by zero.
    if (rect.isEmpty() || points.isEmpty()) {
        return std::nullopt;
    }
    // A point beside or between pages belongs to the nearest edge of the page.
    const QPointF inside(std::clamp(viewportPoint.x(), rect.left(), rect.right()),
                         std::clamp(viewportPoint.y(), rect.top(), rect.bottom()));
    // Scales viewport pixels back to points: at scale 1.333, 400 pixels right of the page's edge
    // is x = 300.
    return PdfPagePoint{page, QPointF((inside.x() - rect.left()) * points.width() / rect.width(),
                                      (inside.y() - rect.top()) * points.height() / rect.height())};
}

void PdfPageView::scrollToPage(int page)
{
    if (page == 0) {
        verticalScrollBar()->setValue(0);
    } else if (page > 0 && page < pageCount()) {
        // The page's top just below the middle of the gap above it.
        const double target = tops_[static_cast<size_t>(page)] - kSpacing / 2.0;
        // Rounding up keeps the page above out of view. For a top of 1134.67 the target 1131.67
        // becomes 1132, past the end of page 0 at 1128.67, so visiblePages() starts at page 1.
        verticalScrollBar()->setValue(static_cast<int>(std::ceil(target / unitY_)));
    }
}

// Size of the page's image in device pixels; an invalid size means the page is not to be rendered.
// A page of 595 x 842 points at scale 1.333 and a pixel ratio of 2 gives 1587 x 2246, about 14 MB.
QSize PdfPageView::renderPixels(int page) const
{
    const QSizeF points = pointSize(page);
    if (points.isEmpty()) {
        return {};
    }
    const double ratio = devicePixelRatioF();
    const double width = std::ceil(points.width() * scale_ * ratio);
    const double height = std::ceil(points.height() * scale_ * ratio);
    if (width * height * kBytesPerPixel > double(kRenderBudgetBytes)) {
        return {};
    }
    return {static_cast<int>(width), static_cast<int>(height)};
}

// A page with only an estimated size gets no message, since its real size may well fit the budget.
QString PdfPageView::pageMessage(int page) const
{
    if (!isSized(page) || pointSize(page).isEmpty() || renderPixels(page).isValid()) {
        return {};
    }
    return QStringLiteral("This page is too large to show.");
}

bool PdfPageView::isRendered(int page) const
{
    return cache_.contains(page);
}

// Drops cached pages until `bytes` more fit, counting renders under way as used. Pages in view are
// never dropped, so it fails once only those and pending renders are left; what was dropped up to
// then stays dropped.
bool PdfPageView::makeRoom(qint64 bytes, std::pair<int, int> visible)
{
    while (cachedBytes_ + pendingBytes_ + bytes > kRenderBudgetBytes) {
        auto oldest = cache_.end();
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            const bool shown = it.key() >= visible.first && it.key() <= visible.second;
            if (!shown && (oldest == cache_.end() || it->lastShown < oldest->lastShown)) {
                oldest = it;
            }
        }
        if (oldest == cache_.end()) {
            return false;
        }
        cachedBytes_ -= oldest->image.sizeInBytes();
        cache_.erase(oldest);
    }
    return true;
}

// Runs after every paint, so it must not ask twice for the same thing: measuring_ and pending_
// remember what the host still owes. Stopping early loses nothing, because each finished render
// repaints and comes back here.
void PdfPageView::requestRenders()
{
    const auto visible = visiblePages();
    for (int page = visible.first; page >= 0 && page <= visible.second; ++page) {
        if (pending_.size() >= kRendersAtOnce) {
            return;
        }
        // Only pages whose own size is known: an estimate would be rendered twice.
        if (!isSized(page)) {
            if (!measuring_.contains(page)) {
                measuring_.insert(page);
                host_->measure(page);
            }
            continue;
        }
        const QSize pixels = renderPixels(page);
        const auto cached = cache_.constFind(page);
        if (!pixels.isValid() || pending_.contains(page) || (cached != cache_.cend() && cached->pixels == pixels)) {
            continue;
        }
        // The cached image has another pixel size, for example after a move to a screen with a
        // different ratio. It goes first, so that its memory counts as free in makeRoom.
        if (cached != cache_.cend()) {
            cachedBytes_ -= cached->image.sizeInBytes();
            cache_.remove(page);
        }
        const qint64 bytes = qint64(pixels.width()) * pixels.height() * kBytesPerPixel;
        if (!makeRoom(bytes, visible)) {
            return;
        }
        // Memory is reserved before the image exists, so two renders under way cannot together
        // exceed the budget.
        pending_.insert(page, bytes);
        pendingBytes_ += bytes;
        peakBytes_ = std::max(peakBytes_, cachedBytes_ + pendingBytes_);
        host_->render(page, pixels);
    }
}

void PdfPageView::onRendered(int page, QSize pixels, const QImage& image)
{
    // Gives back the reservation; the image's real size is counted instead if it is kept. take()
    // yields 0 for a page that was not pending.
    pendingBytes_ -= pending_.take(page);
    // The wanted size may have changed while the worker was rendering; such an image is not kept.
    // The page is checked before renderPixels(), which needs a valid index.
    if (!image.isNull() && page < pageCount() && pixels == renderPixels(page) &&
        cachedBytes_ + pendingBytes_ + image.sizeInBytes() <= kRenderBudgetBytes) {
        cache_.insert(page, {image, pixels, ++shownCounter_});
        cachedBytes_ += image.sizeInBytes();
        peakBytes_ = std::max(peakBytes_, cachedBytes_ + pendingBytes_);
    }
    viewport()->update();
}

void PdfPageView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().brush(QPalette::Dark));
    const auto visible = visiblePages();
    QColor highlight = palette().color(QPalette::Highlight);
    highlight.setAlpha(90);
    for (int page = visible.first; page >= 0 && page <= visible.second; ++page) {
        const QRectF rect = pageRect(page);
        p.fillRect(rect, Qt::white);
        const auto cached = cache_.find(page);
        if (cached != cache_.end()) {
            // The stamp makes this page the last candidate for makeRoom once it leaves the view.
            cached->lastShown = ++shownCounter_;
            p.drawImage(rect, cached->image);
        }
        const QString message = pageMessage(page);
        if (!message.isEmpty()) {
            p.setPen(QColor(0x55, 0x55, 0x55));
            // Centred in the visible part of the page; on a page this large the middle of the page
            // itself may be far out of view.
            p.drawText(rect.intersected(QRectF(viewport()->rect())), Qt::AlignCenter | Qt::TextWordWrap, message);
        }
        const QSizeF points = pointSize(page);
        for (const PdfTextPart& part : std::as_const(selection_)) {
            if (part.page != page || points.isEmpty()) {
                continue;
            }
            // Maps page points to the page's rectangle: a point is scaled first and then moved,
            // although the calls stand in the other order.
            QTransform toView;
            toView.translate(rect.left(), rect.top());
            toView.scale(rect.width() / points.width(), rect.height() / points.height());
            p.setPen(Qt::NoPen);
            p.setBrush(highlight);
            for (const QPolygonF& area : part.bounds) {
                p.drawPolygon(toView.map(area));
            }
        }
    }
    p.end();
    // Asks for what this paint lacked; until it arrives the page stays white.
    requestRenders();
}

// Pages keep their size when the widget is resized, so only the scroll ranges change and no new
// layout is needed.
void PdfPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// A full repaint also requests the pages that scroll into view.
void PdfPageView::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    viewport()->update();
}

QString PdfPageView::selectedText() const
{
    QStringList texts;
    for (const PdfTextPart& part : selection_) {
        texts << part.text;
    }
    return texts.join(QLatin1Char('\n'));
}

void PdfPageView::clearSelection()
{
    selection_.clear();
    viewport()->update();
}

void PdfPageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus();
    anchor_ = pageAt(event->position());
    // Supersedes a selection still being worked out.
    host_->select({}, {});
    clearSelection();
}

void PdfPageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!anchor_ || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Kept for autoScroll(), which runs on a timer while the mouse may be still.
    dragPoint_ = event->position();
    extendSelection(dragPoint_);
    // Beyond the top or bottom edge the pages scroll on under the drag.
    const bool outside = dragPoint_.y() < 0 || dragPoint_.y() > viewport()->height();
    if (outside && !autoScroll_.isActive()) {
        autoScroll_.start();
    } else if (!outside) {
        autoScroll_.stop();
    }
}

// Ends the drag but keeps the selection; an answer still under way is shown when it comes.
void PdfPageView::mouseReleaseEvent(QMouseEvent* event)
{
    autoScroll_.stop();
    if (anchor_ && event->button() == Qt::LeftButton) {
        anchor_.reset();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PdfPageView::extendSelection(QPointF viewportPoint)
{
    const auto end = pageAt(viewportPoint);
    if (anchor_ && end) {
        host_->select(*anchor_, *end);
    }
}

// Scrolls faster the further the mouse is outside: 50 pixels below the edge gives 50 steps per
// tick at unit 1. Less than one step is raised to one, so the drag never stalls. The selection is
// extended again because the pages moved under a resting mouse.
void PdfPageView::autoScroll()
{
    const double beyond = dragPoint_.y() < 0 ? dragPoint_.y() : dragPoint_.y() - viewport()->height();
    const int steps = static_cast<int>(beyond / unitY_);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + (steps == 0 ? (beyond < 0 ? -1 : 1) : steps));
    extendSelection(dragPoint_);
}

}  // namespace sondrix::webviewers
