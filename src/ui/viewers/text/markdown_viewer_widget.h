#pragma once
// A Markdown file rendered, with a button that switches to its source (the plain-text viewer) and back. Links
// open in the system's applications only for http, https and mailto.
// THREADING: main thread only.
#include <QWidget>

class QPushButton;
class QStackedLayout;
class QTextBrowser;
class QTextDocument;

namespace sondrix::ui::viewers {

class SimpleTextFileViewer;
struct MarkdownRead;

// Renders `markdown` into `document` as the viewer shows it (block quotes inset), as one edit. Safe on any
// thread for a document that belongs to it and has no layout yet.
void fillMarkdownDocument(QTextDocument* document, const QString& markdown);

class MarkdownViewerWidget : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownViewerWidget(QString path, QWidget* parent = nullptr);

    bool isLoaded() const { return loaded_; }
    bool isSourceShown() const { return sourceShown_; }
    QPushButton* toggleButton() const { return toggle_; }
    QTextBrowser* renderedView() const { return rendered_; }
    SimpleTextFileViewer* sourceViewer() const { return source_; }
    void toggleSource();
    // What a click on a link does: opens it when it is an openable address.
    void onTapLink(const QString& target);

signals:
    void loaded();

private:
    void showRendered(const MarkdownRead& read);

    QString path_;
    bool loaded_ = false;
    bool sourceShown_ = false;
    QPushButton* toggle_;
    QStackedLayout* pages_;
    QWidget* renderedPage_;  // the loading text, the rendered view or the error
    QTextBrowser* rendered_;
    SimpleTextFileViewer* source_ = nullptr;
};

}  // namespace sondrix::ui::viewers
