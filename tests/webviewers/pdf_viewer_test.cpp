// The PDF viewer over files written here: pages shown from the first, the own text selection by dragging,
// and a clear error for a file that is no PDF.
#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/run_task.h"
#include "webviewers/pdf_viewer.h"

namespace sondrix::webviewers {
namespace {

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

class PdfViewerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(PdfViewerTest, DraggingOverTheFirstLineSelectsAndCopiesItsText)
{
    PDFViewerWidget viewer(writePdf(dir.filePath(QStringLiteral("report.pdf"))));
    viewer.resize(700, 900);
    viewer.show();
    ASSERT_TRUE(viewer.errorText().isEmpty()) << viewer.errorText().toStdString();
    EXPECT_EQ(viewer.document()->pageCount(), 2);
    EXPECT_EQ(viewer.view()->pageMode(), QPdfView::PageMode::MultiPage);

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    const QRectF page = pdfPageRect(*viewer.view(), 0);
    ASSERT_FALSE(page.isEmpty());
    const double scale = page.width() / viewer.document()->pagePointSize(0).width();
    // From the first to the last letter of the line, as the text's own bounds place them.
    QRectF line;
    for (const QPolygonF& area : viewer.document()->getAllText(0).bounds()) {
        line |= area.boundingRect();
    }
    ASSERT_FALSE(line.isEmpty());
    const QPoint from = (page.topLeft() + QPointF(line.left() + 1, line.center().y()) * scale).toPoint();
    const QPoint to = (page.topLeft() + QPointF(line.right() - 1, line.center().y()) * scale).toPoint();
    QWidget* viewport = viewer.view()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    EXPECT_TRUE(viewer.selectedText().contains(QStringLiteral("Cooldown report")))
        << viewer.selectedText().toStdString();
    EXPECT_FALSE(viewer.selectedText().contains(QStringLiteral("Second")));

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&viewer, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Cooldown")));

    // A new press clears the selection.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, from);
    EXPECT_TRUE(viewer.selectedText().isEmpty());
}

TEST_F(PdfViewerTest, PagesLieBelowEachOther)
{
    PDFViewerWidget viewer(writePdf(dir.filePath(QStringLiteral("pages.pdf"))));
    viewer.resize(700, 900);
    viewer.show();
    const QRectF first = pdfPageRect(*viewer.view(), 0);
    const QRectF second = pdfPageRect(*viewer.view(), 1);
    EXPECT_DOUBLE_EQ(second.left(), first.left());
    EXPECT_GT(second.top(), first.bottom());
    EXPECT_TRUE(pdfPageRect(*viewer.view(), 2).isEmpty());
    // Where the view really draws the first page: white inside, its background just left of it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    const QImage shot = viewer.view()->viewport()->grab().toImage();
    const QPoint inside = QPointF(first.center().x(), first.bottom() - 20).toPoint();
    const QPoint outside = QPointF(first.left() - 4, first.center().y()).toPoint();
    const qreal ratio = shot.devicePixelRatio();
    EXPECT_EQ(QColor(shot.pixel(inside * ratio)), QColor(Qt::white));
    EXPECT_NE(QColor(shot.pixel(outside * ratio)), QColor(Qt::white));
}

TEST_F(PdfViewerTest, AFileThatIsNoPdfSaysSo)
{
    const QString path = dir.filePath(QStringLiteral("fake.pdf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    PDFViewerWidget viewer(path);
    EXPECT_TRUE(viewer.errorText().startsWith(QStringLiteral("Could not open this PDF file: ")));
}

}  // namespace
}  // namespace sondrix::webviewers
