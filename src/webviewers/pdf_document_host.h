#pragma once
// The PDF document behind the viewer, on a thread of its own: opening, the page sizes, page renders and text
// selections run there, so a large or hostile file never holds the window. Page sizes arrive in batches;
// of several selections asked for in a row only the newest is worked out.
// THREADING: PdfDocumentHost lives on the main thread and emits there; its worker and the document live on
// the host's own thread and are reached only through queued calls. The destructor stops the thread.
#include <atomic>
#include <memory>

#include <QImage>
#include <QList>
#include <QObject>
#include <QPdfDocument>
#include <QPointF>
#include <QPolygonF>
#include <QSize>
#include <QSizeF>
#include <QString>

class QThread;

namespace sondrix::webviewers {

// A point on a page, in the page's points.
struct PdfPagePoint {
    int page = -1;
    QPointF point;
};

// The selected text of one page and where it lies (page points).
struct PdfTextPart {
    int page = -1;
    QList<QPolygonF> bounds;
    QString text;
};

namespace detail {
class PdfWorker;
}

class PdfDocumentHost : public QObject {
    Q_OBJECT
public:
    explicit PdfDocumentHost(QObject* parent = nullptr);
    ~PdfDocumentHost() override;

    void open(const QString& path);
    void render(int page, QSize pixels);
    // The size of one page ahead of the others (a page in view before its batch came).
    void measure(int page);
    // The text from `from` to `to` (in either order), over every page between them.
    void select(PdfPagePoint from, PdfPagePoint to);

signals:
    void opened(QPdfDocument::Error error, int pageCount);
    // Sizes in points of the pages from `first` on.
    void pageSizesKnown(int first, const QList<QSizeF>& sizes);
    void pageRendered(int page, QSize pixels, const QImage& image);
    // The parts in page order; empty when nothing is selected.
    void selected(const QList<PdfTextPart>& parts);

private:
    QThread* thread_;
    detail::PdfWorker* worker_;
    std::shared_ptr<std::atomic<quint64>> latestSelection_;
};

}  // namespace sondrix::webviewers
