/*
 * Lays out a FlexGrid of empty widgets at a known viewport width and checks tile geometry, the
 * fallback for a narrow view and a drag of the resize handle. The Grid fixture shows the grid and
 * updates its layout before a test reads it. Heights are in pixels, and the content keeps 200 px
 * below the last row.
 */
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "plotlib/grid/flex_grid.h"
#include "support/qt_print.h"

namespace sondrix::plotlib {
namespace {

struct Grid {
    explicit Grid(int n, int width = 1010)
    {
        grid = std::make_unique<FlexGrid>(static_cast<std::size_t>(n), [](std::size_t) { return new QWidget; });
        // The scroll bar's width is added so that the viewport itself comes out at `width`.
        grid->resize(width + grid->verticalScrollBar()->sizeHint().width(), 700);
        grid->show();
        grid->updateSize();
    }
    std::unique_ptr<FlexGrid> grid;
};

TEST(FlexGridWidget, TilesInRowsWithTheTailBelow)
{
    Grid g(3);
    ASSERT_EQ(g.grid->viewport()->width(), 1010);
    const auto& tiles = g.grid->tiles();
    EXPECT_EQ(tiles[0]->geometry(), QRect(0, 0, 500, 400));
    EXPECT_EQ(tiles[1]->geometry(), QRect(500, 0, 500, 400));
    // Alone in its row, the tile sized for 1010 is scaled by 1010 / 1000 to its row.
    EXPECT_EQ(tiles[2]->geometry(), QRect(0, 400, 510, 400));
    // The child leaves the 10-px gaps; the handle sits in its bottom-right corner.
    EXPECT_EQ(tiles[0]->child()->geometry(), QRect(0, 0, 490, 390));
    EXPECT_EQ(tiles[0]->handle()->geometry().bottomRight(), QPoint(489, 389));
    EXPECT_EQ(tiles[0]->handle()->toolTip(), QStringLiteral("Drag to resize"));
    EXPECT_EQ(g.grid->widget()->height(), 800 + 200);
}

TEST(FlexGridWidget, NoSpacePlaceholderWhenTooNarrow)
{
    Grid g(2, 250);
    EXPECT_EQ(g.grid->rows().size(), 2u);
    EXPECT_EQ(g.grid->tiles()[0], nullptr);
    // No tile is built at 250 px, yet each item still takes a row of 300 px.
    EXPECT_EQ(g.grid->widget()->height(), 300 + 300 + 200);
}

TEST(FlexGridWidget, DraggingTheHandleResizesTheRow)
{
    Grid g(2);
    QToolButton* handle = g.grid->tiles()[0]->handle();
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // Built by hand so that it carries the held left button, which a drag needs.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, -150)),
                     QPointF(handle->mapToGlobal(start + QPoint(0, -150))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, -150));
    // Dragging 150 px up from 400 would give 250; the row stops at 300, and its other tile
    // follows.
    EXPECT_EQ(g.grid->tiles()[0]->height(), 300);
    EXPECT_EQ(g.grid->tiles()[1]->height(), 300);
    EXPECT_TRUE(g.grid->items()[0]->status.dragRightItems.empty());
}

}  // namespace
}  // namespace sondrix::plotlib
