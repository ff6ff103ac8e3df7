#pragma once
// Plain text with line numbers, at most the first 1000 lines; the file is read on a pool thread.
// THREADING: main thread only.
#include <QStringList>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace sondrix::ui::viewers {

class CodeTextView;

struct TextLines {
    QStringList shown;    // the first lines, at most the limit
    qsizetype total = 0;  // the pieces of the text split at every line feed
};
// Splits at "\n" only: a carriage return stays at the end of its line, a final line feed gives a last empty line.
TextLines splitTextLines(const QString& text, qsizetype limit);
// Reads the file; on any error prints it to the standard output and gives the single line "Error loading file".
TextLines loadTextFile(const QString& path, qsizetype limit);

class SimpleTextFileViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 1000;
    static constexpr int kLoadingNoticeMs = 300;

    explicit SimpleTextFileViewer(QString path, QWidget* parent = nullptr);

    bool isLoaded() const { return loaded_; }
    CodeTextView* textView() const { return textView_; }
    // Shown when the file has more lines than are displayed; null before loading or when it has not.
    QLabel* moreLinesNotice() const { return notice_; }
    QLabel* loadingLabel() const { return loadingLabel_; }

signals:
    void loaded();

private:
    void buildTextViewer(const TextLines& lines);

    QString path_;
    bool loaded_ = false;
    QStackedLayout* pages_;
    QLabel* loadingLabel_;
    CodeTextView* textView_ = nullptr;
    QLabel* notice_ = nullptr;
};

}  // namespace sondrix::ui::viewers
