#pragma once
// Source and configuration files read-only, coloured by language, with line numbers and folding; files of more
// than 500 lines go to the plain-text viewer. Counting and reading run on a pool thread, colouring in slices.
// THREADING: main thread only.
#include <vector>

#include <QWidget>

class QStackedLayout;

namespace sondrix::ui::viewers {

class CodeHighlighter;
class CodeTextView;
class SimpleTextFileViewer;

// Stops reading at line 501. Lines end at "\n", "\r\n" or "\r"; a last line without an ending counts.
// Throws std::runtime_error "Failed to read file: ..." when the file cannot be read or is not UTF-8.
bool hasMoreThan500Lines(const QString& path);

class CodeViewerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHighlightedLines = 500;

    explicit CodeViewerWidget(QString path, QWidget* parent = nullptr);

    bool isLoaded() const { return loaded_; }
    QString languageId() const { return languageId_; }
    // Null until loaded; null for long files (shown by textViewer()) and on errors.
    CodeTextView* codeView() const { return codeView_; }
    // Null for languages without colours.
    CodeHighlighter* highlighter() const { return highlighter_; }
    SimpleTextFileViewer* textViewer() const { return textViewer_; }
    QWidget* errorLabel() const { return errorLabel_; }

signals:
    void loaded();

protected:
    // A theme switch: the code takes the other palette's background and colours.
    void changeEvent(QEvent* event) override;

private:
    void applyCodePalette(bool dark);

    struct Loaded {
        bool tooLong = false;
        QString text;
        std::vector<int> folds;
        QString error;
    };
    void showLoaded(const Loaded& result);

    QString path_;
    QString languageId_;
    bool loaded_ = false;
    QStackedLayout* pages_;
    CodeTextView* codeView_ = nullptr;
    CodeHighlighter* highlighter_ = nullptr;
    bool dark_ = false;
    SimpleTextFileViewer* textViewer_ = nullptr;
    QWidget* errorLabel_ = nullptr;
};

}  // namespace sondrix::ui::viewers
