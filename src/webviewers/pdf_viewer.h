#pragma once
// A downloaded PDF file: its pages one below the other from the first, at the screen's size of a point, with
// text selection by dragging (over page boundaries too) and Ctrl+C to copy. The file is opened and its
// pages measured and rendered on a thread of its own, so neither a file of 100,000 pages nor a page of
// enormous size holds the window or its memory (see PdfPageView). A file that is no PDF shows why.
// THREADING: main thread only.
#include <memory>

#include <QString>
#include <QWidget>

#include "browser/dataset_db.h"
#include "browser/file_db.h"
#include "webviewers/pdf_page_view.h"

class QLabel;
class QStackedLayout;

namespace sondrix::webviewers {

class PDFViewerWidget : public QWidget {
    Q_OBJECT
public:
    explicit PDFViewerWidget(QString localPath, QWidget* parent = nullptr);

    PdfPageView* pageView() const { return view_; }
    // The file is open (or failed): pageCount() and errorText() hold.
    bool isOpened() const { return opened_; }
    int pageCount() const { return view_->pageCount(); }
    // The text selected now, its pages in order; empty without a selection.
    QString selectedText() const;
    // Why the file could not be shown; empty when it is shown.
    QString errorText() const;
    void copySelection() const;

signals:
    void documentOpened();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onOpened(QPdfDocument::Error error, int pageCount);

    QString localPath_;
    PdfDocumentHost* host_;
    PdfPageView* view_;
    QLabel* error_;
    QStackedLayout* stack_;
    bool opened_ = false;
};

// The PDF viewer of the viewer dispatch.
QWidget* makePdfViewerWidget(const QString& localPath, std::shared_ptr<browser::FileDB> file,
                             browser::DatasetDBPtr dataset, QWidget* parent);

}  // namespace sondrix::webviewers
