#include "webviewers/pdf_document_host.h"

#include <QElapsedTimer>
#include <QPdfSelection>
#include <QPointer>
#include <QThread>

namespace sondrix::webviewers {

namespace {

// Work of one turn of the worker's queue: renders and selections asked for meanwhile wait at most this long.
constexpr qint64 kSizeSliceMs = 10;
constexpr int kSizeBatch = 4096;

QRectF textBox(const QPdfSelection& all)
{
    QRectF box;
    for (const QPolygonF& area : all.bounds()) {
        box |= area.boundingRect();
    }
    return box;
}

PdfTextPart partOf(int page, const QPdfSelection& selection)
{
    if (!selection.isValid() || selection.text().isEmpty()) {
        return {};
    }
    return {page, selection.bounds(), selection.text()};
}

// From `point` to the end of the page's text (`toEnd`), or from its start to `point`. A point above the text
// takes the whole page (to the end) or none of it (from the start); below it, the reverse.
PdfTextPart partialPage(QPdfDocument& doc, int page, QPointF point, bool toEnd)
{
    const QPdfSelection all = doc.getAllText(page);
    const QList<QPolygonF> lines = all.bounds();
    if (!all.isValid() || lines.isEmpty()) {
        return {};
    }
    const QRectF box = textBox(all);
    if (point.y() < box.top()) {
        return toEnd ? partOf(page, all) : PdfTextPart{};
    }
    if (point.y() > box.bottom()) {
        return toEnd ? PdfTextPart{} : partOf(page, all);
    }
    const QRectF first = lines.front().boundingRect();
    const QRectF last = lines.back().boundingRect();
    const QPointF start(first.left() + 0.5, first.center().y());
    const QPointF end(last.right() - 0.5, last.center().y());
    return partOf(page, toEnd ? doc.getSelection(page, point, end) : doc.getSelection(page, start, point));
}

QList<PdfTextPart> selectText(QPdfDocument& doc, PdfPagePoint from, PdfPagePoint to)
{
    const int pages = doc.pageCount();
    if (from.page < 0 || to.page < 0 || from.page >= pages || to.page >= pages) {
        return {};
    }
    if (to.page < from.page) {
        std::swap(from, to);
    }
    QList<PdfTextPart> parts;
    auto add = [&](PdfTextPart part) {
        if (part.page >= 0) {
            parts << std::move(part);
        }
    };
    if (from.page == to.page) {
        add(partOf(from.page, doc.getSelection(from.page, from.point, to.point)));
        return parts;
    }
    add(partialPage(doc, from.page, from.point, true));
    for (int page = from.page + 1; page < to.page; ++page) {
        add(partOf(page, doc.getAllText(page)));
    }
    add(partialPage(doc, to.page, to.point, false));
    return parts;
}

}  // namespace

namespace detail {

// Owns the document on the host's thread; posts every result back to the host.
class PdfWorker : public QObject {
public:
    PdfWorker(PdfDocumentHost* host, std::shared_ptr<std::atomic<quint64>> latestSelection)
        : host_(host), latestSelection_(std::move(latestSelection))
    {
    }

    void open(const QString& path)
    {
        doc_ = new QPdfDocument(this);
        const QPdfDocument::Error error = doc_->load(path);
        const int count = error == QPdfDocument::Error::None ? doc_->pageCount() : 0;
        post([error, count](PdfDocumentHost* host) { emit host->opened(error, count); });
        if (count > 0) {
            nextSizes();
        }
    }

    void measure(int page)
    {
        if (doc_ && page >= 0 && page < doc_->pageCount()) {
            const QSizeF size = doc_->pagePointSize(page);
            post([page, size](PdfDocumentHost* host) { emit host->pageSizesKnown(page, {size}); });
        }
    }

    void render(int page, QSize pixels)
    {
        const QImage image = doc_ ? doc_->render(page, pixels) : QImage();
        post([page, pixels, image](PdfDocumentHost* host) { emit host->pageRendered(page, pixels, image); });
    }

    void select(PdfPagePoint from, PdfPagePoint to, quint64 generation)
    {
        // A newer selection is already queued behind this one.
        if (!doc_ || generation != latestSelection_->load()) {
            return;
        }
        QList<PdfTextPart> parts = selectText(*doc_, from, to);
        post([parts = std::move(parts), generation, latest = latestSelection_](PdfDocumentHost* host) {
            if (generation == latest->load()) {
                emit host->selected(parts);
            }
        });
    }

private:
    // One slice of page sizes, then the rest after whatever else was asked for meanwhile.
    void nextSizes()
    {
        const int count = doc_->pageCount();
        const int first = sized_;
        QList<QSizeF> sizes;
        QElapsedTimer slice;
        slice.start();
        while (sized_ < count && sizes.size() < kSizeBatch && slice.elapsed() < kSizeSliceMs) {
            sizes << doc_->pagePointSize(sized_++);
        }
        post([first, sizes](PdfDocumentHost* host) { emit host->pageSizesKnown(first, sizes); });
        if (sized_ < count) {
            QMetaObject::invokeMethod(
                this, [this] { nextSizes(); }, Qt::QueuedConnection);
        }
    }

    template <typename F>
    void post(F&& f)
    {
        PdfDocumentHost* host = host_;
        QMetaObject::invokeMethod(
            host, [host, f = std::forward<F>(f)] { f(host); }, Qt::QueuedConnection);
    }

    // The host outlives this worker: it stops the thread before it goes, and events still queued for it are
    // dropped with it.
    PdfDocumentHost* host_;
    std::shared_ptr<std::atomic<quint64>> latestSelection_;
    QPdfDocument* doc_ = nullptr;
    int sized_ = 0;
};

}  // namespace detail

PdfDocumentHost::PdfDocumentHost(QObject* parent)
    : QObject(parent), thread_(new QThread(this)), latestSelection_(std::make_shared<std::atomic<quint64>>(0))
{
    thread_->setObjectName(QStringLiteral("pdf document"));
    worker_ = new detail::PdfWorker(this, latestSelection_);
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

PdfDocumentHost::~PdfDocumentHost()
{
    thread_->quit();
    thread_->wait();
}

void PdfDocumentHost::open(const QString& path)
{
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, path] { worker->open(path); }, Qt::QueuedConnection);
}

void PdfDocumentHost::render(int page, QSize pixels)
{
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, page, pixels] { worker->render(page, pixels); }, Qt::QueuedConnection);
}

void PdfDocumentHost::measure(int page)
{
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, page] { worker->measure(page); }, Qt::QueuedConnection);
}

void PdfDocumentHost::select(PdfPagePoint from, PdfPagePoint to)
{
    const quint64 generation = ++*latestSelection_;
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, from, to, generation] { worker->select(from, to, generation); },
        Qt::QueuedConnection);
}

}  // namespace sondrix::webviewers
