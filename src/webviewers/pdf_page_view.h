#pragma once
// The pages of a PDF document one below the other, centred, at the screen's size of a point. Pages are laid
// out from their sizes as those arrive (unknown pages take the last known size meanwhile), and only the
// pages in view are rendered, on the document's thread. Rendered pages stay within a memory budget: pages
// out of view are dropped, least recently shown first, and a page whose render alone would exceed the budget
// is never rendered and says so. A drag selects text, from one page over into the next ones.
// THREADING: main thread only; the document is reached through its PdfDocumentHost.
#include <optional>
#include <vector>

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QTimer>

#include "webviewers/pdf_document_host.h"

namespace sondrix::webviewers {

class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr qint64 kRenderBudgetBytes = qint64(256) << 20;
    static constexpr int kMargin = 6;
    static constexpr int kSpacing = 6;

    explicit PdfPageView(PdfDocumentHost* host, QWidget* parent = nullptr);

    void setPageCount(int count);
    int pageCount() const { return static_cast<int>(points_.size()); }
    // How many pages have their own size yet (the others are estimated).
    int pagesSized() const { return sized_; }
    bool isSized(int page) const;
    // Where `page` is drawn, in viewport coordinates; empty for a page that does not exist.
    QRectF pageRect(int page) const;
    // The page under a viewport point and the point in the page's points.
    std::optional<PdfPagePoint> pageAt(QPointF viewportPoint) const;
    void scrollToPage(int page);
    // Pages in view, first to last; (-1, -1) when none.
    std::pair<int, int> visiblePages() const;

    // What the page shows instead of its content; empty for a page shown as it is.
    QString pageMessage(int page) const;
    bool isRendered(int page) const;
    int renderedPages() const { return static_cast<int>(cache_.size()); }
    qint64 renderedBytes() const { return cachedBytes_; }
    // The most memory rendered pages (and renders under way) held at once.
    qint64 peakRenderedBytes() const { return peakBytes_; }

    QString selectedText() const;
    const QList<PdfTextPart>& selection() const { return selection_; }
    void clearSelection();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Rendered {
        QImage image;
        QSize pixels;
        quint64 lastShown = 0;
    };

    void onPageSizes(int first, const QList<QSizeF>& sizes);
    void onRendered(int page, QSize pixels, const QImage& image);
    QSizeF pointSize(int page) const;
    void relayout(int fromPage);
    void updateScrollBars();
    QSize renderPixels(int page) const;
    void requestRenders();
    bool makeRoom(qint64 bytes, std::pair<int, int> visible);
    double offsetY() const;
    double offsetX() const;
    int pageAtY(double contentY) const;
    void extendSelection(QPointF viewportPoint);
    void autoScroll();

    PdfDocumentHost* host_;
    double scale_;
    std::vector<QSizeF> points_;
    std::vector<double> tops_;  // top of each page in content pixels
    std::vector<bool> known_;   // the page's own size is in points_
    QSet<int> measuring_;
    int leading_ = 0;  // pages 0 .. leading_ - 1 are all known
    double widestPoints_ = 0;
    int sized_ = 0;
    double contentWidth_ = 0;
    double contentHeight_ = 0;
    // Content pixels per scroll-bar step: a large document exceeds the bars' range in pixels.
    double unitY_ = 1;
    double unitX_ = 1;

    QHash<int, Rendered> cache_;
    QHash<int, qint64> pending_;
    qint64 cachedBytes_ = 0;
    qint64 pendingBytes_ = 0;
    qint64 peakBytes_ = 0;
    quint64 shownCounter_ = 0;

    std::optional<PdfPagePoint> anchor_;
    QPointF dragPoint_;
    QTimer autoScroll_;
    QList<PdfTextPart> selection_;
};

}  // namespace sondrix::webviewers
