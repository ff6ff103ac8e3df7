// The PDF viewer over files written here: pages shown from the first, text selection by dragging within a
// page and over into the next, a clear error for a file that is no PDF, and files made to hurt: a tiny file
// with an enormous page, pages that together exceed the memory budget, and 100,000 pages.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/pdf_file.h"
#include "support/run_task.h"
#include "webviewers/pdf_viewer.h"

namespace sondrix::webviewers {
namespace {

using sondrix::testing::pdfOf;
using sondrix::testing::waitUntil;

// Two A6 pages, each with one line of text near the top left.
QString writePdf(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A6));
    writer.setResolution(72);
    QPainter p(&writer);
    QFont font = p.font();
    font.setPointSize(14);
    p.setFont(font);
    p.drawText(QPointF(20, 40), QStringLiteral("Cooldown report"));
    writer.newPage();
    p.drawText(QPointF(20, 40), QStringLiteral("Second page"));
    p.end();
    return path;
}

// Pages of the given MediaBoxes, each with a line of text; objects: catalog, pages, font, content, pages.
QByteArray pagesPdf(const QList<QByteArray>& mediaBoxes)
{
    QByteArray kids;
    for (qsizetype i = 0; i < mediaBoxes.size(); ++i) {
        kids += QByteArray::number(i + 5) + " 0 R ";
    }
    const QByteArray content = "BT /F1 12 Tf 20 20 Td (Page text) Tj ET";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(mediaBoxes.size()) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    for (const QByteArray& box : mediaBoxes) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [" + box +
                       "] /Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R >>";
    }
    return pdfOf(objects);
}

class PdfViewerTest : public ::testing::Test {
protected:
    QString write(const char* name, const QByteArray& content)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // Shown, opened, every page measured and the first page drawn.
    static void showAndOpen(PDFViewerWidget& viewer, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        viewer.resize(700, 900);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        ASSERT_TRUE(waitUntil([&] { return viewer.isOpened(); }, timeout));
        ASSERT_TRUE(viewer.errorText().isEmpty()) << viewer.errorText().toStdString();
        ASSERT_TRUE(waitUntil([&] { return viewer.pageView()->pagesSized() == viewer.pageCount(); }, timeout));
    }

    // The viewport point of a page point.
    static QPoint at(PDFViewerWidget& viewer, int page, QPointF point)
    {
        const QRectF rect = viewer.pageView()->pageRect(page);
        const double scale = rect.width() / pageSize(viewer, page).width();
        return (rect.topLeft() + point * scale).toPoint();
    }

    static QSizeF pageSize(PDFViewerWidget& viewer, int page)
    {
        QPdfDocument doc;
        doc.load(viewer.property("path").toString());
        return doc.pagePointSize(page);
    }

    // The page's line of text as the text's own bounds place it, in page points.
    QRectF lineOf(const QString& path, int page)
    {
        QPdfDocument doc;
        doc.load(path);
        QRectF line;
        for (const QPolygonF& area : doc.getAllText(page).bounds()) {
            line |= area.boundingRect();
        }
        return line;
    }

    static void drag(QWidget* viewport, QPoint from, QPoint to)
    {
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    }

    QTemporaryDir dir;
};

TEST_F(PdfViewerTest, DraggingOverTheFirstLineSelectsAndCopiesItsText)
{
    const QString path = writePdf(dir.filePath(QStringLiteral("report.pdf")));
    PDFViewerWidget viewer(path);
    viewer.setProperty("path", path);
    showAndOpen(viewer);
    EXPECT_EQ(viewer.pageCount(), 2);

    const QRectF line = lineOf(path, 0);
    ASSERT_FALSE(line.isEmpty());
    QWidget* viewport = viewer.pageView()->viewport();
    const QPoint from = at(viewer, 0, QPointF(line.left() + 1, line.center().y()));
    drag(viewport, from, at(viewer, 0, QPointF(line.right() - 1, line.center().y())));
    ASSERT_TRUE(waitUntil([&] { return !viewer.selectedText().isEmpty(); }));
    EXPECT_TRUE(viewer.selectedText().contains(QStringLiteral("Cooldown report")))
        << viewer.selectedText().toStdString();
    EXPECT_FALSE(viewer.selectedText().contains(QStringLiteral("Second")));

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(viewer.pageView(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Cooldown")));

    // A new press clears the selection.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, from);
    EXPECT_TRUE(waitUntil([&] { return viewer.selectedText().isEmpty(); }));
}

// A drag from the middle of the first page's line into the second page's line selects the rest of the first
// and the start of the second, in page order whichever way the drag went; Ctrl+C copies both.
TEST_F(PdfViewerTest, ASelectionGoesOverPageBoundariesInPageOrder)
{
    const QString path = writePdf(dir.filePath(QStringLiteral("two.pdf")));
    PDFViewerWidget viewer(path);
    viewer.setProperty("path", path);
    showAndOpen(viewer);
    const QRectF first = lineOf(path, 0);
    const QRectF second = lineOf(path, 1);
    // "Cooldown report" from its "report"; "Second page" up to its "Second".
    const QPoint inFirst = at(viewer, 0, QPointF(first.left() + first.width() * 0.62, first.center().y()));
    const QPoint inSecond = at(viewer, 1, QPointF(second.left() + second.width() * 0.7, second.center().y()));
    QWidget* viewport = viewer.pageView()->viewport();
    for (const auto& [from, to] : {std::pair{inFirst, inSecond}, std::pair{inSecond, inFirst}}) {
        drag(viewport, from, to);
        ASSERT_TRUE(waitUntil([&] { return viewer.pageView()->selection().size() == 2; }));
        const QString text = viewer.selectedText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("report"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Cooldown"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\nSecond"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("page"))) << text.toStdString();
        EXPECT_EQ(viewer.pageView()->selection()[0].page, 0);
        EXPECT_EQ(viewer.pageView()->selection()[1].page, 1);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(viewer.pageView(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    }
}

TEST_F(PdfViewerTest, PagesLieBelowEachOther)
{
    PDFViewerWidget viewer(writePdf(dir.filePath(QStringLiteral("pages.pdf"))));
    showAndOpen(viewer);
    const QRectF first = viewer.pageView()->pageRect(0);
    const QRectF second = viewer.pageView()->pageRect(1);
    EXPECT_DOUBLE_EQ(second.left(), first.left());
    EXPECT_GT(second.top(), first.bottom());
    EXPECT_TRUE(viewer.pageView()->pageRect(2).isEmpty());
    // Where the view really draws the first page: white inside, its background just left of it.
    const QImage shot = viewer.pageView()->viewport()->grab().toImage();
    const QPoint inside = QPointF(first.center().x(), first.bottom() - 20).toPoint();
    const QPoint outside = QPointF(first.left() - 4, first.center().y()).toPoint();
    const qreal ratio = shot.devicePixelRatio();
    EXPECT_EQ(QColor(shot.pixel(inside * ratio)), QColor(Qt::white));
    EXPECT_NE(QColor(shot.pixel(outside * ratio)), QColor(Qt::white));
}

TEST_F(PdfViewerTest, AFileThatIsNoPdfSaysSo)
{
    PDFViewerWidget viewer(write("fake.pdf", "hello"));
    ASSERT_TRUE(waitUntil([&] { return viewer.isOpened(); }));
    EXPECT_TRUE(viewer.errorText().startsWith(QStringLiteral("Could not open this PDF file: ")));
}

// A file of well under a kilobyte whose page would take gigabytes to render: the page says it is too large
// and nothing near the budget is ever held; a normal page beside it shows.
TEST_F(PdfViewerTest, APageTooLargeToRenderSaysSoAndTakesNoMemory)
{
    const std::pair<const char*, QList<QByteArray>> cases[] = {
        {"square", {"0 0 30000 30000"}},
        {"tall", {"0 0 200 5000000"}},
        {"wide", {"0 0 5000000 200"}},
        {"huge then normal", {"0 0 30000 30000", "0 0 200 100"}},
    };
    for (const auto& [name, boxes] : cases) {
        SCOPED_TRACE(name);
        const QByteArray pdf = pagesPdf(boxes);
        ASSERT_LT(pdf.size(), 1200);
        PDFViewerWidget viewer(write("huge.pdf", pdf));
        showAndOpen(viewer);
        PdfPageView* view = viewer.pageView();
        EXPECT_EQ(view->pageMessage(0), QStringLiteral("This page is too large to show."));
        if (boxes.size() > 1) {
            view->scrollToPage(1);
            ASSERT_TRUE(waitUntil([&] { return view->isRendered(1); }));
            EXPECT_TRUE(view->pageMessage(1).isEmpty());
        }
        sondrix::testing::processEventsFor(std::chrono::milliseconds(100));  // the page out of reach stays dropped
        EXPECT_FALSE(view->isRendered(0));
        EXPECT_LT(view->peakRenderedBytes(), qint64(1) << 20);
    }
}

// Pages of about 90 MB each, five of them: scrolled through, each is shown while the rendered pages never
// hold more than the budget.
TEST_F(PdfViewerTest, RenderedPagesStayWithinTheBudget)
{
    const QByteArray box = "0 0 3500 3500";
    PDFViewerWidget viewer(write("large.pdf", pagesPdf({box, box, box, box, box})));
    showAndOpen(viewer);
    PdfPageView* view = viewer.pageView();
    for (int page = 0; page < 5; ++page) {
        view->scrollToPage(page);
        ASSERT_TRUE(waitUntil([&] { return view->isRendered(page); }, std::chrono::seconds(30))) << page;
        EXPECT_TRUE(view->pageMessage(page).isEmpty());
    }
    EXPECT_LE(view->peakRenderedBytes(), PdfPageView::kRenderBudgetBytes);
    EXPECT_LE(view->renderedBytes(), PdfPageView::kRenderBudgetBytes);
    EXPECT_GT(view->peakRenderedBytes(), qint64(150) << 20);
}

// 100,000 pages: opening happens off the window's thread (the viewer is back at once), the pages are laid
// out as their sizes arrive, and only pages in view are rendered, wherever the user scrolls to.
TEST_F(PdfViewerTest, AHundredThousandPagesOpenWithoutHoldingTheWindow)
{
    constexpr int pages = 100000;
    const QString path = write("many.pdf", sondrix::testing::emptyPagesPdf(pages, "0 0 200 100"));

    PDFViewerWidget viewer(path);
    EXPECT_FALSE(viewer.isOpened());
    viewer.resize(700, 900);
    viewer.show();
    ASSERT_TRUE(waitUntil([&] { return viewer.isOpened(); }, std::chrono::seconds(60)));
    PdfPageView* view = viewer.pageView();
    EXPECT_EQ(viewer.pageCount(), pages);
    ASSERT_TRUE(waitUntil([&] { return view->isRendered(0); }));
    const auto [first, last] = view->visiblePages();
    EXPECT_EQ(first, 0);
    EXPECT_LT(last, 20);

    view->scrollToPage(pages / 2);
    EXPECT_EQ(view->visiblePages().first, pages / 2);
    ASSERT_TRUE(waitUntil([&] { return view->isRendered(pages / 2); }));
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    EXPECT_EQ(view->visiblePages().second, pages - 1);
    ASSERT_TRUE(waitUntil([&] { return view->isRendered(pages - 1); }));
    // Every page rendered was in view at one of the three places.
    int shown = 0;
    for (const int start : {0, pages / 2 - 1, pages - 2 * (last + 1)}) {
        for (int page = start; page < start + 2 * (last + 1); ++page) {
            shown += view->isRendered(page) ? 1 : 0;
        }
    }
    EXPECT_EQ(view->renderedPages(), shown);
}

}  // namespace
}  // namespace sondrix::webviewers
