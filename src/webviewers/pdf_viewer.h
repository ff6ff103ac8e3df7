#pragma once
// A downloaded PDF file in the toolkit's PDF view (all pages one below the other, the view's own zoom),
// with a small text-selection layer of our own: drag over a page to select its text, Ctrl+C copies it.
// THREADING: main thread only.
#include <memory>
#include <optional>

#include <QPdfSelection>
#include <QPointF>
#include <QString>
#include <QWidget>

#include "browser/dataset_db.h"
#include "browser/file_db.h"

class QLabel;
class QPdfDocument;
class QPdfView;

namespace sondrix::webviewers {

// Where the view draws `page`, in viewport coordinates (the view lays pages out this way, centred, below
// each other with its page spacing, inside its document margins). Empty when the page is not laid out.
QRectF pdfPageRect(const QPdfView& view, int page);

class PDFViewerWidget : public QWidget {
    Q_OBJECT
public:
    explicit PDFViewerWidget(QString localPath, QWidget* parent = nullptr);

    QPdfDocument* document() const { return document_; }
    QPdfView* view() const { return view_; }
    // The text selected now; empty without a selection.
    QString selectedText() const;
    // Why the file could not be shown; empty when it is shown.
    QString errorText() const;
    void copySelection() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The page under a viewport point and the point in page coordinates (points).
    std::optional<std::pair<int, QPointF>> pagePoint(const QPointF& viewportPoint) const;
    void paintSelection();

    QString localPath_;
    QPdfDocument* document_;
    QPdfView* view_;
    QLabel* error_;
    std::optional<std::pair<int, QPointF>> anchor_;
    int selectionPage_ = -1;
    std::optional<QPdfSelection> selection_;
};

// The PDF viewer of the viewer dispatch.
QWidget* makePdfViewerWidget(const QString& localPath, std::shared_ptr<browser::FileDB> file,
                             browser::DatasetDBPtr dataset, QWidget* parent);

}  // namespace sondrix::webviewers
