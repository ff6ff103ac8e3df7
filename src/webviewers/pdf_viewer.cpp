#include "webviewers/pdf_viewer.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QScreen>
#include <QScrollBar>
#include <QStackedLayout>

#include "core/app_logger.h"

namespace sondrix::webviewers {

namespace {

QString statusText(QPdfDocument::Error error)
{
    switch (error) {
        case QPdfDocument::Error::None:
            return {};
        case QPdfDocument::Error::FileNotFound:
            return QStringLiteral("the file was not found");
        case QPdfDocument::Error::InvalidFileFormat:
            return QStringLiteral("this is no valid PDF file");
        case QPdfDocument::Error::IncorrectPassword:
            return QStringLiteral("the file is protected by a password");
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            return QStringLiteral("the file's protection is not supported");
        case QPdfDocument::Error::DataNotYetAvailable:
        case QPdfDocument::Error::Unknown:
            break;
    }
    return QStringLiteral("unknown error");
}

// Device-independent pixels per PDF point, as the view scales pages.
double screenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return (screen ? screen->logicalDotsPerInch() : 96.0) / 72.0;
}

// Paints the selection's outline over the viewport; lets every input through to the view.
class SelectionOverlay : public QWidget {
public:
    explicit SelectionOverlay(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QList<QPolygonF> areas;

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter p(this);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlpha(90);
        for (const QPolygonF& area : std::as_const(areas)) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPolygon(area);
        }
    }
};

}  // namespace

QRectF pdfPageRect(const QPdfView& view, int page)
{
    const QPdfDocument* doc = view.document();
    if (!doc || doc->status() != QPdfDocument::Status::Ready || page < 0 || page >= doc->pageCount()) {
        return {};
    }
    const bool single = view.pageMode() == QPdfView::PageMode::SinglePage;
    const int current = view.pageNavigator() ? view.pageNavigator()->currentPage() : 0;
    if (single && page != current) {
        return {};
    }
    const QMargins margins = view.documentMargins();
    const QSize viewport = view.viewport()->size();
    auto pageSize = [&](int i) {
        const QSizeF points = doc->pagePointSize(i);
        switch (view.zoomMode()) {
            case QPdfView::ZoomMode::Custom:
                return QSizeF(points * screenScale() * view.zoomFactor()).toSize();
            case QPdfView::ZoomMode::FitToWidth: {
                const QSize own = QSizeF(points * screenScale()).toSize();
                const double factor =
                    double(viewport.width() - margins.left() - margins.right()) / std::max(1, own.width());
                return QSizeF(QSizeF(own) * factor).toSize();
            }
            case QPdfView::ZoomMode::FitInView: {
                const QSize own = QSizeF(points * screenScale()).toSize();
                const QSize space =
                    viewport - QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
                return own.scaled(space, Qt::KeepAspectRatio);
            }
        }
        return QSize();
    };
    const int first = single ? current : 0;
    const int last = single ? current : doc->pageCount() - 1;
    int widest = 0;
    for (int i = first; i <= last; ++i) {
        widest = std::max(widest, pageSize(i).width());
    }
    const int totalWidth = widest + margins.left() + margins.right();
    int y = margins.top();
    for (int i = first; i < page; ++i) {
        y += pageSize(i).height() + view.pageSpacing();
    }
    const QSize size = pageSize(page);
    const int x = (std::max(totalWidth, viewport.width()) - size.width()) / 2;
    const QPoint scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    return QRectF(QPointF(x, y) - scroll, size);
}

PDFViewerWidget::PDFViewerWidget(QString localPath, QWidget* parent) : QWidget(parent), localPath_(std::move(localPath))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* stack = new QStackedLayout(this);
    document_ = new QPdfDocument(this);
    view_ = new QPdfView(this);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setDocument(document_);
    view_->viewport()->installEventFilter(this);
    view_->viewport()->setCursor(Qt::IBeamCursor);
    auto* overlay = new SelectionOverlay(view_->viewport());
    overlay->setObjectName(QStringLiteral("pdfSelectionOverlay"));
    error_ = new QLabel;
    error_->setTextFormat(Qt::PlainText);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    stack->addWidget(view_);
    stack->addWidget(error_);

    const QPdfDocument::Error error = document_->load(localPath_);
    if (error != QPdfDocument::Error::None) {
        core::logger().error(QStringLiteral("Error opening PDF file ") + localPath_ + QStringLiteral(": ") +
                             statusText(error));
        error_->setText(QStringLiteral("Could not open this PDF file: ") + statusText(error) + QLatin1Char('.'));
        stack->setCurrentWidget(error_);
        return;
    }
    view_->pageNavigator()->jump(0, {}, 0);
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, &PDFViewerWidget::paintSelection);
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &PDFViewerWidget::paintSelection);
    connect(view_, &QPdfView::zoomFactorChanged, this, &PDFViewerWidget::paintSelection);
}

QString PDFViewerWidget::errorText() const
{
    return error_->text();
}

QString PDFViewerWidget::selectedText() const
{
    return selection_ ? selection_->text() : QString();
}

void PDFViewerWidget::copySelection() const
{
    if (selection_ && selection_->isValid()) {
        selection_->copyToClipboard();
    }
}

std::optional<std::pair<int, QPointF>> PDFViewerWidget::pagePoint(const QPointF& viewportPoint) const
{
    for (int page = 0; page < document_->pageCount(); ++page) {
        const QRectF rect = pdfPageRect(*view_, page);
        if (rect.isEmpty() || !rect.contains(viewportPoint)) {
            continue;
        }
        const QSizeF points = document_->pagePointSize(page);
        const QPointF inPage((viewportPoint.x() - rect.left()) * points.width() / rect.width(),
                             (viewportPoint.y() - rect.top()) * points.height() / rect.height());
        return std::make_pair(page, inPage);
    }
    return std::nullopt;
}

void PDFViewerWidget::paintSelection()
{
    auto* overlay = view_->viewport()->findChild<QWidget*>(QStringLiteral("pdfSelectionOverlay"));
    if (!overlay) {
        return;
    }
    auto* layer = static_cast<SelectionOverlay*>(overlay);
    layer->areas.clear();
    if (selection_ && selection_->isValid()) {
        const QRectF rect = pdfPageRect(*view_, selectionPage_);
        const QSizeF points = document_->pagePointSize(selectionPage_);
        if (!rect.isEmpty() && !points.isEmpty()) {
            QTransform toView;
            toView.translate(rect.left(), rect.top());
            toView.scale(rect.width() / points.width(), rect.height() / points.height());
            for (const QPolygonF& area : selection_->bounds()) {
                layer->areas << toView.map(area);
            }
        }
    }
    layer->setGeometry(view_->viewport()->rect());
    layer->raise();
    layer->update();
}

bool PDFViewerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_->viewport()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() != Qt::LeftButton) {
                return false;
            }
            setFocus();
            anchor_ = pagePoint(press->position());
            selection_.reset();
            selectionPage_ = -1;
            paintSelection();
            return true;
        }
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (!anchor_ || !(move->buttons() & Qt::LeftButton)) {
                return false;
            }
            const auto end = pagePoint(move->position());
            // A selection stays on the page where it began.
            if (!end || end->first != anchor_->first) {
                return true;
            }
            selection_ = document_->getSelection(anchor_->first, anchor_->second, end->second);
            selectionPage_ = anchor_->first;
            paintSelection();
            return true;
        }
        case QEvent::MouseButtonRelease:
            anchor_.reset();
            return false;
        case QEvent::Resize:
            paintSelection();
            return false;
        default:
            return false;
    }
}

void PDFViewerWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* makePdfViewerWidget(const QString& localPath, std::shared_ptr<browser::FileDB> /*file*/,
                             browser::DatasetDBPtr /*dataset*/, QWidget* parent)
{
    return new PDFViewerWidget(localPath, parent);
}

}  // namespace sondrix::webviewers
