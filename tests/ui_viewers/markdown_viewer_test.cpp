#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>
#include <QThreadPool>

#include "support/run_task.h"
#include "ui/viewers/text/markdown_viewer_widget.h"

using namespace sondrix::ui::viewers;
using sondrix::testing::waitUntil;

namespace {

// Sections as a long report has them: a heading, a paragraph, a list, a code block, a table and a quote.
QString sections(int count)
{
    QString md;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        md += QStringLiteral("## Section ") + n + QStringLiteral("\n\nText with *emphasis* and `code`.\n\n") +
              QStringLiteral("- item\n  - nested\n\n```\nprint(") + n + QStringLiteral(")\n```\n\n") +
              QStringLiteral("| a | b |\n|---|---|\n| ") + n + QStringLiteral(" | 2 |\n\n> quoted ") + n +
              QStringLiteral("\n\n");
    }
    return md;
}

QString writeSections(const QTemporaryDir& dir, int count)
{
    const QString path = dir.filePath(QStringLiteral("report.md"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sections(count).toUtf8());
    return path;
}

int tableCount(QTextDocument* document)
{
    int tables = 0;
    for (QTextFrame* frame : document->rootFrame()->childFrames()) {
        tables += qobject_cast<QTextTable*>(frame) != nullptr ? 1 : 0;
    }
    return tables;
}

// Edited piece by piece, the document rescans every frame it holds after each change to a table: a file of
// many tables held the main thread for minutes. The import is one change.
TEST(MarkdownDocument, ManyTablesAreImportedAsOneChange)
{
    for (const int count : {1, 40}) {
        SCOPED_TRACE(count);
        const QString md = sections(count);
        QTextDocument document;
        // With a layout the document reports each edit it finishes (and rescans its frames after).
        ASSERT_NE(document.documentLayout(), nullptr);
        QSignalSpy changes(&document, &QTextDocument::contentsChange);
        fillMarkdownDocument(&document, md);
        EXPECT_LE(changes.count(), 2);  // the clearing of the empty document, then the whole file
        EXPECT_EQ(tableCount(&document), count);
        EXPECT_FALSE(document.isUndoAvailable());

        // The same content as an import edit by edit.
        QTextDocument plain;
        plain.setMarkdown(md);
        EXPECT_EQ(document.toMarkdown(), plain.toMarkdown());
    }
}

TEST(MarkdownDocument, TheViewShowsADocumentBuiltOffTheMainThread)
{
    QTemporaryDir dir;
    const QString path = writeSections(dir, 30);

    auto viewer = std::make_unique<MarkdownViewerWidget>(path);
    viewer->resize(600, 400);
    viewer->show();
    ASSERT_TRUE(waitUntil([&] { return viewer->isLoaded(); }));
    QTextBrowser* view = viewer->renderedView();
    QTextDocument* document = view->document();
    EXPECT_EQ(tableCount(document), 30);
    EXPECT_EQ(document->thread(), QThread::currentThread());
    EXPECT_EQ(document->parent(), view);
    EXPECT_EQ(document->defaultFont(), view->font());
    // Laid out in the view: its height grows to the whole document, and the view scrolls over it.
    ASSERT_TRUE(waitUntil([&] { return document->documentLayout()->documentSize().height() > view->height(); }));
    EXPECT_GT(document->toPlainText().indexOf(QStringLiteral("quoted 29")), 0);

    // Closed at once: the document goes with the view.
    const QPointer<QTextDocument> gone(document);
    viewer.reset();
    EXPECT_TRUE(gone.isNull());
}

// A view closed before its file is rendered leaves nothing behind and does not crash.
TEST(MarkdownDocument, AViewClosedWhileLoadingIsSafe)
{
    QTemporaryDir dir;
    const QString path = writeSections(dir, 400);
    for (int i = 0; i < 3; ++i) {
        auto viewer = std::make_unique<MarkdownViewerWidget>(path);
        viewer.reset();
    }
    // Whatever the workers built is deleted through the event loop.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
