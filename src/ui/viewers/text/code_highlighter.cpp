/*
 * Turns a language id into an ordered list of regular-expression rules and applies them to a
 * QTextDocument line by line, in timer slices. The constructor builds the rules, then attaches the
 * document and starts the timer; highlightSlice walks nextBlock_ forward with limit_ just ahead of
 * it, and highlightBlock ignores lines at or beyond limit_. Rules paint in the order they were
 * added, with block comments and multi-line strings last. What is still open at a line's end
 * travels to the next line as the block state. Diffs bypass the rules and are coloured by how the
 * line begins.
 */
#include "ui/viewers/text/code_highlighter.h"

#include <QElapsedTimer>
#include <QTextDocument>

namespace sondrix::ui::viewers {

namespace {

// Each id here needs a branch in the constructor; one without would count as highlighted yet
// colour nothing.
const QStringList kLanguages = {QStringLiteral("python"), QStringLiteral("diff"),       QStringLiteral("yaml"),
                                QStringLiteral("bash"),   QStringLiteral("ini"),        QStringLiteral("properties"),
                                QStringLiteral("java"),   QStringLiteral("javascript"), QStringLiteral("typescript"),
                                QStringLiteral("dart"),   QStringLiteral("r")};

QTextCharFormat charFormat(const QColor& color, bool bold = false, bool italic = false)
{
    QTextCharFormat f;
    f.setForeground(color);
    if (bold) {
        f.setFontWeight(QFont::Bold);
    }
    f.setFontItalic(italic);
    return f;
}

// Empty parts are skipped because an empty word in addKeywords' alternation would match at word
// boundaries everywhere.
QStringList words(const char* list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

bool isHighlightedLanguage(const QString& languageId)
{
    return kLanguages.contains(languageId);
}

CodePalette codePalette(bool dark)
{
    if (dark) {
        return {QColor(0x23, 0x24, 0x1f), QColor(0xf8, 0xf8, 0xf2), QColor(0xf9, 0x26, 0x72), QColor(0xe6, 0xdb, 0x74),
                QColor(0x75, 0x71, 0x5e), QColor(0xae, 0x81, 0xff), QColor(0xa6, 0xe2, 0x2e), QColor(0x66, 0xd9, 0xef),
                QColor(0xa6, 0xe2, 0x2e), QColor(0xf9, 0x26, 0x72), QColor(0x66, 0xd9, 0xef)};
    }
    return {QColor(0xff, 0xff, 0xff), QColor(0x24, 0x29, 0x2e), QColor(0xd7, 0x3a, 0x49), QColor(0x03, 0x2f, 0x62),
            QColor(0x6a, 0x73, 0x7d), QColor(0x00, 0x5c, 0xc5), QColor(0x6f, 0x42, 0xc1), QColor(0x22, 0x86, 0x3a),
            QColor(0x22, 0x86, 0x3a), QColor(0xb3, 0x1d, 0x28), QColor(0x6f, 0x42, 0xc1)};
}

void CodeHighlighter::addRule(const QString& pattern, const QTextCharFormat& fmt, int group)
{
    rules_.push_back({QRegularExpression(pattern), fmt, group});
}

// Joins the words into one pattern, so "if" and "in" become \b(if|in)\b, which leaves the "in" of
// "print" alone. The words are not escaped and must hold no pattern characters.
void CodeHighlighter::addKeywords(const QStringList& list, const QTextCharFormat& fmt)
{
    addRule(QStringLiteral("\\b(") + list.join(QLatin1Char('|')) + QStringLiteral(")\\b"), fmt);
}

// The formats and patterns the languages share.
struct CodeHighlighter::RuleFormats {
    QTextCharFormat keyword, string, comment, number, meta, key;
    // Numbers need a word boundary at both ends: 0x1F and 2.5e-3 match as a whole, 12px not at
    // all.
    QString numbers = QStringLiteral("\\b(0[xX][0-9a-fA-F]+|\\d+(\\.\\d*)?([eE][-+]?\\d+)?)\\b");
    // A quoted string has to close on the same line; a backslash takes the next character with it,
    // so "a\"b" is one string.
    QString quoted = QStringLiteral("\"([^\"\\\\]|\\\\.)*\"|'([^'\\\\]|\\\\.)*'");
};

CodeHighlighter::CodeHighlighter(const QString& languageId, bool dark, QTextDocument* document)
    : QSyntaxHighlighter(static_cast<QObject*>(nullptr)), palette_(codePalette(dark))
{
    RuleFormats f;
    f.keyword = charFormat(palette_.keyword, true);
    f.string = charFormat(palette_.string);
    f.comment = charFormat(palette_.comment, false, true);
    f.number = charFormat(palette_.number);
    f.meta = charFormat(palette_.meta);
    f.key = charFormat(palette_.key);
    const bool cLike = languageId == QLatin1String("java") || languageId == QLatin1String("javascript") ||
                       languageId == QLatin1String("typescript") || languageId == QLatin1String("dart");
    if (languageId == QLatin1String("python")) {
        addPythonRules(f);
    } else if (cLike) {
        addCLikeRules(languageId, f);
    } else if (languageId == QLatin1String("r")) {
        addRRules(f);
    } else if (languageId == QLatin1String("bash")) {
        addBashRules(f);
    } else if (languageId == QLatin1String("yaml")) {
        addYamlRules(f);
    } else if (languageId == QLatin1String("ini") || languageId == QLatin1String("properties")) {
        addIniRules(f);
    } else if (languageId == QLatin1String("diff")) {
        diff_ = true;
    }
    sliceTimer_.setInterval(0);
    connect(&sliceTimer_, &QTimer::timeout, this, &CodeHighlighter::highlightSlice);
    // Attached last: the base class was built without a document, so nothing asks for colours
    // before the rules and the timer exist.
    setParent(document);
    setDocument(document);
    if (hasLanguage() && document) {
        sliceTimer_.start();
    } else {
        nextBlock_ = -1;
    }
}

void CodeHighlighter::addPythonRules(const RuleFormats& f)
{
    addKeywords(words("and as assert async await break class continue def del elif else except finally for from "
                      "global if import in is lambda nonlocal not or pass raise return try while with yield match "
                      "case"),
                f.keyword);
    addKeywords(words("True False None self print len range int float str list dict set tuple"), f.meta);
    addRule(f.numbers, f.number);
    addRule(QStringLiteral("@[A-Za-z_][\\w.]*"), f.meta);
    addRule(f.quoted, f.string);
    addRule(QStringLiteral("#.*$"), f.comment);
    // These become block states 0 and 1. Block rules paint after the line rules, so they cover the
    // empty string that the quoted pattern sees in """.
    blockRules_.push_back(
        {QRegularExpression(QStringLiteral("\"\"\"")), QRegularExpression(QStringLiteral("\"\"\"")), f.string});
    blockRules_.push_back(
        {QRegularExpression(QStringLiteral("'''")), QRegularExpression(QStringLiteral("'''")), f.string});
}

void CodeHighlighter::addCLikeRules(const QString& languageId, const RuleFormats& f)
{
    QStringList list = words(
        "abstract async await break case catch class const continue default do else enum "
        "export extends final finally for function if implements import in instanceof "
        "interface let new package private protected public return static super switch this "
        "throw throws try typeof var void while with yield");
    if (languageId == QLatin1String("java")) {
        list << words("boolean byte char double float int long short synchronized transient volatile native");
    } else if (languageId == QLatin1String("typescript")) {
        list << words("type namespace declare readonly keyof as any number string boolean unknown never");
    } else if (languageId == QLatin1String("dart")) {
        list << words("late required factory mixin on part library show hide dynamic int double String bool");
    }
    addKeywords(list, f.keyword);
    addKeywords(words("true false null undefined"), f.number);
    addRule(f.numbers, f.number);
    addRule(QStringLiteral("@[A-Za-z_]\\w*"), f.meta);
    addRule(f.quoted + QStringLiteral("|`([^`\\\\]|\\\\.)*`"), f.string);
    addRule(QStringLiteral("//.*$"), f.comment);
    blockRules_.push_back(
        {QRegularExpression(QStringLiteral("/\\*")), QRegularExpression(QStringLiteral("\\*/")), f.comment});
}

void CodeHighlighter::addRRules(const RuleFormats& f)
{
    addKeywords(words("function if else for while repeat break next return in library require"), f.keyword);
    addKeywords(words("TRUE FALSE NULL NA NaN Inf"), f.number);
    addRule(f.numbers, f.number);
    addRule(QStringLiteral("<-|->|%[^%]*%"), f.meta);
    addRule(f.quoted, f.string);
    addRule(QStringLiteral("#.*$"), f.comment);
}

void CodeHighlighter::addBashRules(const RuleFormats& f)
{
    addKeywords(words("if then else elif fi for while until do done case esac function in return export local "
                      "readonly set unset shift exit source"),
                f.keyword);
    addRule(QStringLiteral("\\$\\{[^}]*\\}|\\$\\w+|\\$[@#?$!*0-9]"), f.meta);
    addRule(f.quoted, f.string);
    // The # must begin the line or follow white space, which keeps $# and ${#a} from counting as
    // comments.
    addRule(QStringLiteral("(^|\\s)#.*$"), f.comment);
}

void CodeHighlighter::addYamlRules(const RuleFormats& f)
{
    // Group 2 is the key without indentation and list dash: in "  - name: web" it is "name". The
    // colon has to be followed by white space or the line's end.
    addRule(QStringLiteral("^\\s*(- )?([^:#\\s][^:#]*)(?=:(\\s|$))"), f.key, 2);
    addKeywords(words("true false yes no null on off"), f.number);
    // The look-arounds refuse parts of longer tokens, so 1.2.3 stays plain.
    addRule(QStringLiteral("(?<![\\w.])-?\\d+(\\.\\d+)?(?![\\w.])"), f.number);
    addRule(QStringLiteral("[&*][\\w-]+|^---$|^\\.\\.\\.$"), f.meta);
    addRule(f.quoted, f.string);
    addRule(QStringLiteral("(^|\\s)#.*$"), f.comment);
}

void CodeHighlighter::addIniRules(const RuleFormats& f)
{
    addRule(QStringLiteral("^\\s*\\[[^\\]]*\\]"), f.keyword);
    // The lazy group leaves out blanks before the separator: "name = x" colours "name".
    addRule(QStringLiteral("^\\s*([^=:;#!\\s][^=:]*?)\\s*(?=[=:])"), f.key, 1);
    addRule(f.quoted, f.string);
    addRule(QStringLiteral("^\\s*[;#!].*$"), f.comment);
}

// With limit_ at 0 highlightBlock returns for every block, including those Qt sends as text is
// inserted.
void CodeHighlighter::pause()
{
    sliceTimer_.stop();
    limit_ = 0;
    nextBlock_ = 0;
}

void CodeHighlighter::resume()
{
    if (hasLanguage() && document()) {
        nextBlock_ = 0;
        sliceTimer_.start();
    }
}

// Colours lines until the time is used up; the timer then fires again when the event loop is free.
// The clock is read between lines, so one line is finished however long it takes.
void CodeHighlighter::highlightSlice()
{
    QElapsedTimer clock;
    clock.start();
    QTextDocument* doc = document();
    while (doc && nextBlock_ >= 0 && clock.elapsed() < kSliceMs) {
        const QTextBlock block = doc->findBlockByNumber(nextBlock_);
        if (!block.isValid()) {
            nextBlock_ = -1;
            break;
        }
        // Raised before the call, or highlightBlock would refuse the line. Kept no higher, because
        // QSyntaxHighlighter runs on into following lines when a line's state changes, and those
        // belong to later steps.
        limit_ = nextBlock_ + 1;
        if (block.length() <= kMaxColouredLineLength) {
            rehighlightBlock(block);
        }
        ++nextBlock_;
    }
    if (!doc || nextBlock_ < 0) {
        sliceTimer_.stop();
        nextBlock_ = -1;
        emit done();
    }
}

// Later rules overwrite earlier ones: in "# if 1" the comment rule paints over the keyword and the
// number. Groups that matched nothing have length 0 and are skipped.
void CodeHighlighter::highlightBlock(const QString& text)
{
    if (currentBlock().blockNumber() >= limit_ || text.size() > kMaxColouredLineLength) {
        return;
    }
    if (diff_) {
        highlightDiffLine(text);
        return;
    }
    for (const Rule& rule : rules_) {
        auto it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength(rule.group) > 0) {
                setFormat(static_cast<int>(m.capturedStart(rule.group)), static_cast<int>(m.capturedLength(rule.group)),
                          rule.format);
            }
        }
    }
    highlightBlockRules(text);
}

// Headers are tested first, since "+++" and "---" also begin with the signs of added and removed
// lines. Context lines get no format.
void CodeHighlighter::highlightDiffLine(const QString& text)
{
    if (text.startsWith(QLatin1String("+++")) || text.startsWith(QLatin1String("---")) ||
        text.startsWith(QLatin1String("diff ")) || text.startsWith(QLatin1String("index "))) {
        setFormat(0, static_cast<int>(text.size()), charFormat(palette_.text, true));
    } else if (text.startsWith(QLatin1Char('+'))) {
        setFormat(0, static_cast<int>(text.size()), charFormat(palette_.addition));
    } else if (text.startsWith(QLatin1Char('-'))) {
        setFormat(0, static_cast<int>(text.size()), charFormat(palette_.deletion));
    } else if (text.startsWith(QLatin1String("@@"))) {
        setFormat(0, static_cast<int>(text.size()), charFormat(palette_.hunk));
    }
}

// The leftmost opening wins, and the rule added first on a tie. In x = '''a"""b''' rule 1 starts
// at 4 and rule 0 at 8, so the double quotes are string content.
CodeHighlighter::BlockOpening CodeHighlighter::firstOpening(const QString& text, qsizetype from) const
{
    BlockOpening first;
    for (int i = 0; i < static_cast<int>(blockRules_.size()); ++i) {
        const auto m = blockRules_[static_cast<std::size_t>(i)].start.match(text, from);
        if (m.hasMatch() && (first.start < 0 || m.capturedStart() < first.start)) {
            first = {m.capturedStart(), m.capturedEnd(), i};
        }
    }
    return first;
}

void CodeHighlighter::highlightBlockRules(const QString& text)
{
    // Block comments and multi-line strings; the state is the index of the open rule, -1 for none.
    qsizetype from = 0;
    int open = previousBlockState();
    setCurrentBlockState(-1);
    // Equality is let in so that an empty line inside an open comment runs once and passes the
    // state on.
    while (from <= text.size()) {
        // Coloured from here: the opening found on this line, or the line's start inside an open rule.
        qsizetype start = from;
        if (open < 0) {
            const BlockOpening opening = firstOpening(text, from);
            if (opening.start < 0) {
                break;
            }
            start = opening.start;
            from = opening.end;
            open = opening.rule;
        }
        const BlockRule& rule = blockRules_[static_cast<std::size_t>(open)];
        const auto end = rule.end.match(text, from);
        const qsizetype stop = end.hasMatch() ? end.capturedEnd() : text.size();
        setFormat(static_cast<int>(start), static_cast<int>(stop - start), rule.format);
        if (!end.hasMatch()) {
            setCurrentBlockState(open);
            break;
        }
        from = stop;
        open = -1;
    }
}

}  // namespace sondrix::ui::viewers
