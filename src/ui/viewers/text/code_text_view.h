#pragma once
// A read-only text view with a gutter of line numbers and, when asked, folding handles for indented blocks.
// Long lines scroll horizontally, never wrap.
// THREADING: main thread only.
#include <optional>
#include <vector>

#include <QPlainTextEdit>

namespace sondrix::ui::viewers {

// The lines a fold starting at each line hides: a line followed by lines indented deeper (blank lines in between
// included) starts a fold that ends before the next line indented no deeper. -1 where no fold starts.
std::vector<int> foldEnds(const QStringList& lines);

class CodeTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeTextView(bool folding, QWidget* parent = nullptr);

    // Text of this size or more is put into the view in slices, so that the window keeps drawing.
    static constexpr qsizetype kSliceChars = 256 * 1024;

    // Replaces the text; fold regions are found anew unless given (foldEnds of its lines). contentReady follows
    // once the whole text is in, at once for short texts.
    void setContent(const QString& text, std::optional<std::vector<int>> folds = std::nullopt);
    bool isContentReady() const { return pending_.isEmpty(); }
    int gutterWidth() const;
    bool canFold(int line) const;
    bool isFolded(int line) const;
    // Hides or shows the lines of the fold starting at `line` (0-based).
    void toggleFold(int line);
    QWidget* gutter() const { return gutter_; }

signals:
    void contentReady();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CodeGutter;
    void paintGutter(QPaintEvent* event);
    void gutterClicked(const QPoint& pos);

    bool folding_;
    QWidget* gutter_;
    std::vector<int> foldEnds_;
    std::vector<bool> folded_;
    QString pending_;  // a text being put in slice by slice, from pendingFrom_ on
    qsizetype pendingFrom_ = 0;
};

}  // namespace sondrix::ui::viewers
