/*
 * These tests drive the text, code, Markdown and JSON viewers over small files written for each
 * test, and check the widgets and text layouts that result. The widgets load after construction,
 * so a test builds one, runs waitUntil on isLoaded, and only then reads its views. Highlighting
 * has a wait of its own, isDone, because colours can arrive after the text. Line splitting, line
 * counting and fold ranges are plain functions and are called directly. The application palette,
 * the style sheet and the link opener belong to the whole process, so a test that sets one puts it
 * back at its end.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>

#include "core/theme.h"
#include "support/run_task.h"
#include "ui/viewers/json/json_explorer_widget.h"
#include "ui/viewers/link_opener.h"
#include "ui/viewers/text/code_highlighter.h"
#include "ui/viewers/text/code_text_view.h"
#include "ui/viewers/text/code_viewer_widget.h"
#include "ui/viewers/text/markdown_viewer_widget.h"
#include "ui/viewers/text/simple_text_viewer.h"
#include "ui/viewers/viewer_support.h"

using namespace sondrix::ui::viewers;
using sondrix::testing::waitUntil;

namespace {

// Every test gets its own directory, so file names can repeat between tests. Writing the same name
// twice within a test replaces the content, which the Markdown toggle test relies on.
class TextFiles : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed and flushed as it goes out of scope here, so the bytes are on disk
        // before the caller opens the path.
        return path;
    }
    static QByteArray lines(int count, bool finalNewline, const QByteArray& prefix = "line ")
    {
        QByteArray out;
        for (int i = 1; i <= count; ++i) {
            out += prefix + QByteArray::number(i);
            if (i < count || finalNewline) {
                out += '\n';
            }
        }
        return out;
    }
    QTemporaryDir dir;
};

// A carriage return is ordinary text here and stays in its piece, "b\r". What follows the last
// feed counts as a line even when it is empty, which makes three.
TEST(TextLines, SplitsAtLineFeedsOnly)
{
    const TextLines split = splitTextLines(QStringLiteral("a\nb\r\n"), 1000);
    EXPECT_EQ(split.shown, (QStringList{QStringLiteral("a"), QStringLiteral("b\r"), QString()}));
    EXPECT_EQ(split.total, 3);
    // Empty text is one empty line, never zero.
    EXPECT_EQ(splitTextLines(QString(), 10).total, 1);
}

TEST_F(TextFiles, TheTextViewerShowsAtMostAThousandLines)
{
    struct Case {
        int lines;
        bool finalNewline;
        int shown;
        bool notice;
    };
    // The final newline decides the edge: 1000 lines with one split into 1001 pieces, so the empty
    // last piece is cut and the notice appears, while 1000 without one just fit. Two lines with a
    // final newline show as three blocks, the third empty.
    for (const Case c : {Case{1000, false, 1000, false}, Case{1001, false, 1000, true}, Case{1000, true, 1000, true},
                         Case{2, true, 3, false}}) {
        SimpleTextFileViewer viewer(write(QStringLiteral("t.txt"), lines(c.lines, c.finalNewline)));
        ASSERT_TRUE(waitUntil([&] { return viewer.isLoaded(); }));
        ASSERT_NE(viewer.textView(), nullptr);
        EXPECT_EQ(viewer.textView()->blockCount(), c.shown) << c.lines;
        EXPECT_EQ(viewer.moreLinesNotice() != nullptr, c.notice) << c.lines << " " << c.finalNewline;
    }
}

TEST_F(TextFiles, AnUnreadableTextFileShowsOneErrorLine)
{
    // The bytes ff and fe cannot occur in UTF-8, so the first file opens but does not decode; the
    // second cannot be opened at all. Both must end in the same text.
    for (const QString& path :
         {write(QStringLiteral("bad.txt"), QByteArray("ok\xff\xfe", 4)), dir.filePath(QStringLiteral("missing.txt"))}) {
        SimpleTextFileViewer viewer(path);
        // Loading counts as finished on failure too; otherwise this wait would run out.
        ASSERT_TRUE(waitUntil([&] { return viewer.isLoaded(); }));
        EXPECT_EQ(viewer.textView()->toPlainText(), QStringLiteral("Error loading file"));
    }
}

TEST_F(TextFiles, LineCountStopsAfterFiveHundredAndKnowsEveryLineEnding)
{
    struct Case {
        QByteArray bytes;
        bool more;
    };
    const Case cases[] = {
        {lines(500, false), false},
        {lines(500, true), false},
        {lines(501, false), true},
        {QByteArray("x\r").repeated(500), false},
        {QByteArray("x\r").repeated(500) + "y", true},
        {QByteArray("x\r\n").repeated(500) + "\n", true},
        {QByteArray("x\r\n").repeated(500), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasMoreThan500Lines(write(QStringLiteral("c.py"), c.bytes)), c.more)
            << c.bytes.left(20).toStdString();
    }
    // The count stops reading early: invalid bytes well after line 501 are never read.
    EXPECT_TRUE(
        hasMoreThan500Lines(write(QStringLiteral("late.py"), lines(501, true) + QByteArray(256 * 1024, 'x') + "\xff")));
    EXPECT_THROW(hasMoreThan500Lines(write(QStringLiteral("bad.py"), "a = 1\n\xff\n")), std::runtime_error);
    EXPECT_THROW(hasMoreThan500Lines(dir.filePath(QStringLiteral("missing.py"))), std::runtime_error);
}

TEST_F(TextFiles, CodeUpToFiveHundredLinesIsHighlightedLongerFilesArePlain)
{
    // The prefix makes each line a definition, "def f1" to "def f500", so even the last one has a
    // keyword to colour.
    CodeViewerWidget highlighted(write(QStringLiteral("a.py"), lines(500, true, "def f")));
    ASSERT_TRUE(waitUntil([&] { return highlighted.isLoaded(); }));
    ASSERT_NE(highlighted.highlighter(), nullptr);
    ASSERT_NE(highlighted.codeView(), nullptr);
    EXPECT_EQ(highlighted.languageId(), QStringLiteral("python"));
    ASSERT_TRUE(waitUntil([&] { return highlighted.highlighter()->isDone(); }));
    // Blocks count from 0, so 499 is "def f500"; the final newline adds an empty block 500 after
    // it. A colour here shows that the highlighter reached the end of the file.
    const QTextBlock last = highlighted.codeView()->document()->findBlockByNumber(499);
    ASSERT_FALSE(last.layout()->formats().isEmpty());
    // The expected colour is the light palette's, so this holds only while the application palette
    // is light. Tests that switch it must restore it.
    EXPECT_EQ(last.layout()->formats().first().format.foreground().color(), codePalette(false).keyword);

    // One line over the limit and the widget holds a plain text viewer in place of the code view,
    // so codeView is null.
    CodeViewerWidget plain(write(QStringLiteral("b.py"), lines(501, true)));
    ASSERT_TRUE(waitUntil([&] { return plain.isLoaded(); }));
    EXPECT_EQ(plain.codeView(), nullptr);
    ASSERT_NE(plain.textViewer(), nullptr);
}

TEST_F(TextFiles, UnknownLanguagesAndBrokenFilesInTheCodeViewer)
{
    // The extension is matched with its case: "PY" is not "py". The file still gets a code view,
    // only without a highlighter.
    CodeViewerWidget upper(write(QStringLiteral("script.PY"), "def f(): pass\n"));
    ASSERT_TRUE(waitUntil([&] { return upper.isLoaded(); }));
    EXPECT_EQ(upper.languageId(), QStringLiteral("plaintext"));
    EXPECT_EQ(upper.highlighter(), nullptr);
    ASSERT_NE(upper.codeView(), nullptr);

    // The byte ff does not decode as UTF-8, so the widget ends with an error label.
    CodeViewerWidget broken(write(QStringLiteral("bad.py"), "a\xff"));
    ASSERT_TRUE(waitUntil([&] { return broken.isLoaded(); }));
    ASSERT_NE(broken.errorLabel(), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(broken.errorLabel())->text(), QStringLiteral("Error loading file."));
}

// Only the presence of some format is checked for each language, not which words get which colour.
// A new language needs a sample line with at least one token that its rules colour.
TEST(CodeHighlighter, EveryLanguageColoursItsTypicalLineInBothPalettes)
{
    const std::pair<const char*, const char*> samples[] = {{"python", "def f(x): return 'a'  # c"},
                                                           {"diff", "+added line"},
                                                           {"yaml", "key: value # c"},
                                                           {"bash", "if [ -n \"$X\" ]; then"},
                                                           {"ini", "[section]"},
                                                           {"properties", "# comment"},
                                                           {"java", "public class A {}"},
                                                           {"javascript", "const a = 1;"},
                                                           {"typescript", "let x: number;"},
                                                           {"dart", "final x = 'a';"},
                                                           {"r", "f <- function(x) x"}};
    for (const bool dark : {false, true}) {
        for (const auto& [language, line] : samples) {
            // Declared before the highlighter that points to it, so it is destroyed after it.
            QTextDocument document(QString::fromUtf8(line));
            CodeHighlighter highlighter(QString::fromUtf8(language), dark, &document);
            ASSERT_TRUE(highlighter.hasLanguage()) << language;
            ASSERT_TRUE(waitUntil([&] { return highlighter.isDone(); })) << language;
            EXPECT_FALSE(document.firstBlock().layout()->formats().isEmpty()) << language << " dark " << dark;
        }
    }
    // The loop would also pass if both palettes were the same, so their keyword colours are
    // compared here.
    EXPECT_NE(codePalette(false).keyword, codePalette(true).keyword);
}

TEST(CodeHighlighter, BlockCommentsCarryOverLines)
{
    // The middle line has no comment mark of its own, so only state carried over from the line
    // before can colour it.
    QTextDocument document(QStringLiteral("a /* open\nstill comment\nclose */ b"));
    CodeHighlighter highlighter(QStringLiteral("java"), false, &document);
    ASSERT_TRUE(waitUntil([&] { return highlighter.isDone(); }));
    const auto middle = document.findBlockByNumber(1).layout()->formats();
    ASSERT_EQ(middle.size(), 1);
    // One range over the whole line: "still comment" has 13 characters.
    EXPECT_EQ(middle.first().length, 13);
    EXPECT_EQ(middle.first().format.foreground().color(), codePalette(false).comment);
}

TEST(CodeFolding, FoldsFollowIndentation)
{
    const QStringList text = {QStringLiteral("def f():"),  QStringLiteral("    a"),     QString(),
                              QStringLiteral("    if b:"), QStringLiteral("        c"), QStringLiteral("x")};
    EXPECT_EQ(foldEnds(text), (std::vector<int>{4, -1, -1, 4, -1, -1}));

    CodeTextView view(true);
    view.setContent(text.join(QLatin1Char('\n')));
    // The inner fold is closed first, so that opening the outer one later has a closed fold to
    // preserve.
    view.toggleFold(3);
    view.toggleFold(0);
    EXPECT_FALSE(view.document()->findBlockByNumber(1).isVisible());
    view.toggleFold(0);
    // The inner fold stays closed when the outer one opens.
    EXPECT_TRUE(view.document()->findBlockByNumber(1).isVisible());
    EXPECT_FALSE(view.document()->findBlockByNumber(4).isVisible());
    EXPECT_TRUE(view.document()->findBlockByNumber(5).isVisible());
    EXPECT_EQ(view.gutterWidth(), 80);
}

// Keeps the addresses in the order they were opened instead of handing them to the system, and
// reports success for each.
class RecordingOpener : public sondrix::client::oidc::UrlOpener {
public:
    bool openUrl(const QUrl& address) override
    {
        opened << address.toString();
        return true;
    }
    QStringList opened;
};

TEST_F(TextFiles, MarkdownOpensOnlyWebAndMailLinks)
{
    RecordingOpener opener;
    // The opener is set for the process and points to a local object, so it has to be cleared
    // before this test returns.
    setFileLinkOpener(&opener);
    MarkdownViewerWidget viewer(write(QStringLiteral("r.md"), "# Title\n[web](https://example.org/x)\n"));
    // A relative name, a file address, a script and an empty target must all be dropped. The links
    // go straight to onTapLink, so the test does not wait for the page to load.
    for (const char* target : {"other.md", "https://example.org/x", "file:///etc/passwd", "mailto:lab@example.org",
                               "javascript:alert(1)", ""}) {
        viewer.onTapLink(QString::fromUtf8(target));
    }
    setFileLinkOpener(nullptr);
    EXPECT_EQ(opener.opened,
              (QStringList{QStringLiteral("https://example.org/x"), QStringLiteral("mailto:lab@example.org")}));
}

TEST_F(TextFiles, MarkdownTogglesBetweenRenderedAndSource)
{
    const QString path = write(QStringLiteral("r.md"), "# Title\n\nSome *text*\n");
    MarkdownViewerWidget viewer(path);
    ASSERT_TRUE(waitUntil([&] { return viewer.isLoaded(); }));
    // The button names the view a click leads to, not the one on show.
    EXPECT_EQ(viewer.toggleButton()->text(), QStringLiteral("Source"));
    EXPECT_TRUE(viewer.renderedView()->toPlainText().contains(QStringLiteral("Title")));
    // The rendered text is the first read's, even after the file changed.
    write(QStringLiteral("r.md"), "changed\n");
    viewer.toggleButton()->click();
    EXPECT_EQ(viewer.toggleButton()->text(), QStringLiteral("Rendered"));
    ASSERT_NE(viewer.sourceViewer(), nullptr);
    // The source viewer reads the file itself when it is opened, so it needs its own wait and
    // shows the changed content.
    ASSERT_TRUE(waitUntil([&] { return viewer.sourceViewer()->isLoaded(); }));
    EXPECT_EQ(viewer.sourceViewer()->textView()->toPlainText(), QStringLiteral("changed\n"));
    viewer.toggleButton()->click();
    EXPECT_FALSE(viewer.isSourceShown());
    EXPECT_TRUE(viewer.renderedView()->toPlainText().contains(QStringLiteral("Title")));
}

TEST_F(TextFiles, AMissingMarkdownFileShowsTheError)
{
    MarkdownViewerWidget viewer(dir.filePath(QStringLiteral("none.md")));
    ASSERT_TRUE(waitUntil([&] { return viewer.isLoaded(); }));
    auto labels = viewer.findChildren<QLabel*>();
    // The message is looked for among all labels by its beginning; what follows the colon is not
    // checked.
    const bool shown = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text().startsWith(QStringLiteral("Error loading file: "));
    });
    EXPECT_TRUE(shown);
}

}  // namespace

TEST_F(TextFiles, OpenViewersTakeTheNewThemesColoursAfterASwitch)
{
    const QPalette before = QApplication::palette();
    // The viewers start dark, so the first pass of the loop, to light, is already a real switch,
    // and the second switches back.
    QApplication::setPalette(sondrix::core::buildTheme(true).palette);
    CodeViewerWidget code(write(QStringLiteral("c.py"), "def f():\n    return 1\n"));
    ASSERT_TRUE(waitUntil([&] { return code.isLoaded() && code.highlighter()->isDone(); }));
    JsonExplorerWidget json(Json::parse(R"({"key": {"inner": "a value"}})"));
    json.show();
    ASSERT_TRUE(waitUntil([&] { return json.isLoaded(); }));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const sondrix::core::Theme theme = sondrix::core::buildTheme(dark);
        QApplication::setPalette(theme.palette);
        // Lets queued palette events reach the widgets before their colours are read.
        QCoreApplication::processEvents();
        // The JSON rows: their key colours follow the new text colour.
        const QColor text = theme.palette.color(QPalette::WindowText);
        EXPECT_EQ(json.tree()->theme().rootKeyStyle.color.rgb(), text.rgb());
        EXPECT_EQ(json.tree()->theme().propertyKeyStyle.color.rgb(), text.rgb());
        // The code: the background and the colours of the other palette.
        EXPECT_EQ(code.codeView()->palette().color(QPalette::Base), codePalette(dark).background);
        // The new colours are waited for again, because the formats are rebuilt separately from
        // the background.
        ASSERT_TRUE(waitUntil([&] { return code.highlighter()->isDone(); }));
        const QTextBlock first = code.codeView()->document()->firstBlock();
        ASSERT_FALSE(first.layout()->formats().isEmpty());
        // The first format of "def f():" is the keyword "def", so its colour tells which palette
        // is in use.
        EXPECT_EQ(first.layout()->formats().first().format.foreground().color(), codePalette(dark).keyword);
    }
    QApplication::setPalette(before);
}

TEST_F(TextFiles, TheShownCodeTakesTheNewBackgroundWhenTheStyleSheetChangesToo)
{
    // The window's switch sets the palette and then the style sheet, which polishes every widget again.
    const QPalette before = QApplication::palette();
    // Sets both parts in the window's order, then handles the pending events, so that a grab
    // afterwards shows the finished state.
    auto applyTheme = [](bool dark) {
        const sondrix::core::Theme theme = sondrix::core::buildTheme(dark);
        QApplication::setPalette(theme.palette);
        qApp->setStyleSheet(theme.styleSheet);
        QCoreApplication::processEvents();
    };
    applyTheme(true);
    CodeViewerWidget code(write(QStringLiteral("c.py"), "def f():\n    return 1\n"));
    code.resize(400, 200);
    code.show();
    ASSERT_TRUE(waitUntil([&] { return code.isLoaded() && code.highlighter()->isDone(); }));
    // The viewer starts dark and the theme alternates, so each of the three passes is a change.
    for (const bool dark : {false, true, false}) {
        SCOPED_TRACE(dark);
        applyTheme(dark);
        const QImage shown = code.codeView()->viewport()->grab().toImage();
        // Two short lines leave the bottom right corner empty, so this pixel is pure background.
        // The gutter is sampled near its bottom for the same reason, below the line numbers.
        EXPECT_EQ(shown.pixelColor(shown.width() - 5, shown.height() - 5).rgb(), codePalette(dark).background.rgb());
        const QImage gutter = code.codeView()->gutter()->grab().toImage();
        EXPECT_EQ(gutter.pixelColor(2, gutter.height() - 5).rgb(), codePalette(dark).background.rgb());
    }
    // Both settings are application-wide and would otherwise colour the tests that follow.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(before);
}

TEST_F(TextFiles, BlockQuotesAreInsetBoxesWithALeftBorder)
{
    MarkdownViewerWidget viewer(write(QStringLiteral("q.md"), "Intro\n\n> quoted text\n\nAfter\n"));
    viewer.resize(500, 300);
    viewer.show();
    ASSERT_TRUE(waitUntil([&] { return viewer.isLoaded(); }));
    QTextBrowser* view = viewer.renderedView();
    QTextBlock quote;
    // The quote is found by its exact text, since its block number depends on how the Markdown is
    // imported.
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text() == QStringLiteral("quoted text")) {
            quote = b;
        }
    }
    ASSERT_TRUE(quote.isValid());
    const double margin = view->document()->documentMargin();
    EXPECT_EQ(quote.blockFormat().leftMargin(), 16 + 4);
    EXPECT_EQ(quote.blockFormat().topMargin(), 8);
    // This rectangle is in document coordinates. They match the grabbed viewport because the short
    // text is not scrolled.
    const QRectF at = view->document()->documentLayout()->blockBoundingRect(quote);
    const QImage shot = view->viewport()->grab().toImage();
    // The scheme follows the view's own theme, so the expected border colour is right in light and
    // dark.
    const sondrix::core::ColorScheme scheme = sondrix::core::sondrixColorScheme(isDarkTheme(view));
    const int y = static_cast<int>(at.center().y());
    EXPECT_EQ(shot.pixelColor(static_cast<int>(margin) + 1, y).rgb(), scheme.primary.rgb());  // the left border
    // The fill behind the text differs from the page's own background.
    const QColor page = shot.pixelColor(view->viewport()->width() - 30, static_cast<int>(at.top()) - 14);
    // Both samples share a column 30 px from the right edge, past the end of the short texts. One
    // lies 14 px above the quote, the other at its middle, so a difference can only come from the
    // fill.
    EXPECT_NE(shot.pixelColor(view->viewport()->width() - 30, y).rgb(), page.rgb());
}
