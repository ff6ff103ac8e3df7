#pragma once
// Syntax colouring of the languages the code viewer opens (python, diff, yaml, bash, ini, properties, java,
// javascript, typescript, dart, r) in a light and a dark palette. Blocks are coloured in time slices after the
// document is set, so that a file of very long lines never stalls the window.
// THREADING: main thread only.
#include <vector>

#include <QColor>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTimer>

namespace sondrix::ui::viewers {

// The language ids this highlighter knows.
bool isHighlightedLanguage(const QString& languageId);

struct CodePalette {
    QColor background, text, keyword, string, comment, number, meta, key, addition, deletion, hunk;
};
CodePalette codePalette(bool dark);

class CodeHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // Longest time one slice of colouring takes before the event loop runs again.
    static constexpr int kSliceMs = 8;
    // Longer lines (minified or generated text) stay plain: laying out thousands of coloured runs in one line
    // costs the window more than the colour is worth.
    static constexpr int kMaxColouredLineLength = 4000;

    // An unknown language colours nothing.
    CodeHighlighter(const QString& languageId, bool dark, QTextDocument* document);

    bool hasLanguage() const { return !rules_.empty() || !blockRules_.empty() || diff_; }
    bool isDone() const { return nextBlock_ < 0; }
    // While paused no block is coloured (the text is still going in); resume starts from the first block.
    void pause();
    void resume();

signals:
    void done();

protected:
    void highlightBlock(const QString& text) override;

private:
    struct Rule {
        QRegularExpression pattern;
        QTextCharFormat format;
        int group = 0;
    };
    struct BlockRule {
        QRegularExpression start, end;
        QTextCharFormat format;
    };
    void addRule(const QString& pattern, const QTextCharFormat& format, int group = 0);
    void addKeywords(const QStringList& words, const QTextCharFormat& format);
    struct RuleFormats;
    void addPythonRules(const RuleFormats& formats);
    void addCLikeRules(const QString& languageId, const RuleFormats& formats);
    void addRRules(const RuleFormats& formats);
    void addBashRules(const RuleFormats& formats);
    void addYamlRules(const RuleFormats& formats);
    void addIniRules(const RuleFormats& formats);
    void highlightSlice();
    void highlightDiffLine(const QString& text);
    // The earliest start of a block rule at or after `from`; start -1 for none.
    struct BlockOpening {
        qsizetype start = -1;
        qsizetype end = -1;
        int rule = -1;
    };
    BlockOpening firstOpening(const QString& text, qsizetype from) const;
    void highlightBlockRules(const QString& text);

    std::vector<Rule> rules_;
    std::vector<BlockRule> blockRules_;
    bool diff_ = false;
    CodePalette palette_;
    int limit_ = 0;  // blocks from this number on are not coloured yet
    int nextBlock_ = 0;
    QTimer sliceTimer_;
};

}  // namespace sondrix::ui::viewers
