/*
 * Keeps a tile's preferred size and trades width with its row neighbours during a drag.
 * updateSizeStart takes the shown sizes as the starting point, each updateSize applies one step
 * and then calls onResize, and updateSizeEnd closes the drag. The neighbour lists come from the
 * last layout and may be rebuilt inside onResize, so that call comes last in a step.
 */
#include "plotlib/grid/grid_item.h"

#include <algorithm>
#include <cmath>

namespace sondrix::plotlib {

using namespace grid;

// Width 500 with factor 0.5 is clamped to 0.7 and gives 350; width 400 would give 280, so 300 is
// returned before the status is touched. A factor that is not finite counts as 1.
double GridItem::requestWidth(double factor, double x)
{
    if (!std::isfinite(factor)) {
        factor = 1.0;
    }
    if (factor < 1.0) {
        factor = std::max(factor, kMinFactor);
    } else if (factor > 1.0) {
        factor = std::min(factor, kMaxFactor);
    }
    const double w = width * factor;
    if (w < kMinWidth) {
        return kMinWidth;
    }
    status.size = QSizeF(w, status.size.height());
    status.rowWidth = x;
    return w;
}

std::vector<GridItem*> GridItem::widgetsInRow()
{
    std::vector<GridItem*> all = leftItems;
    all.insert(all.end(), rightItems.begin(), rightItems.end());
    all.push_back(this);
    return all;
}

void GridItem::clear()
{
    leftItems = {};
    rightItems = {};
}

void GridItem::updateSizeStart()
{
    status.dragRightItems = rightItems;
    status.savedWidths.clear();
    // The saved widths follow the order of rightItems and are read before the loop below replaces
    // them with the shown widths; giveBackToRight uses them as upper limits.
    for (GridItem* item : rightItems) {
        status.savedWidths.push_back(item->width);
    }
    if (status.size.height() > 0) {
        height = status.size.height();
    }
    for (GridItem* item : widgetsInRow()) {
        // A tile that no layout has shown keeps its preferred size.
        if (item->status.size.width() > 0) {
            item->width = item->status.size.width();
            item->rowWidth = item->status.rowWidth;
        }
    }
}

void GridItem::updateSize(double dx, double dy)
{
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        return;
    }
    resizeHeight(dy);
    const double r = resizeLeftSide(dx);
    // c is what the right side has to gain, negative when it must lose. With 500 and 500 in a row
    // of 1000, dx 40 makes this tile 540, r is 0 and c is -40, so the right tile drops to 460.
    const double c = r - dx;
    if (c <= 0) {
        takeFromRight(c);
    } else if (!rightItems.empty()) {
        giveBackToRight(c);
    }
    if (onResize) {
        onResize();
    }
}

// Shrinking one tile shrinks its row; growing it makes the row as tall.
void GridItem::resizeHeight(double dy)
{
    height = std::max(height + dy, kMinHeight);
    if (leftItems.empty() && rightItems.empty()) {
        return;
    }
    double tallest = 0;
    for (const auto* list : {&leftItems, &rightItems}) {
        for (const GridItem* item : *list) {
            tallest = std::max(tallest, item->height);
        }
    }
    // Growth needs no such loop, because GridRow::rowHeight takes the tallest tile.
    if (height < tallest) {
        for (GridItem* item : widgetsInRow()) {
            item->height = height;
        }
    }
}

double GridItem::resizeLeftSide(double dx)
{
    if (dx >= 0) {
        double s = width;
        for (const GridItem* item : leftItems) {
            s += item->width;
        }
        if (s + dx > rowWidth) {
            return s + dx - rowWidth;
        }
        width += dx;
        return 0;
    }
    std::vector<GridItem*> visit{this};
    visit.insert(visit.end(), leftItems.rbegin(), leftItems.rend());
    for (GridItem* item : visit) {
        if (item->width + dx >= kMinWidth) {
            item->width += dx;
            return 0;
        }
        item->width = kMinWidth;
    }
    return dx;
}

void GridItem::takeFromRight(double c)
{
    double t = 0;
    for (const GridItem* item : widgetsInRow()) {
        t += item->width;
    }
    if (t - c < rowWidth) {
        c = 0;
    } else if (t < rowWidth) {
        c = rowWidth - t;
    }
    for (GridItem* item : rightItems) {
        if (c == 0) {
            break;
        }
        if (item->width + c >= kMinWidth) {
            item->width += c;
            break;
        }
        // A tile of 330 asked for -50 stops at 300 and passes -20 on to the next.
        c = c + item->width - kMinWidth;
        item->width = kMinWidth;
    }
}

void GridItem::giveBackToRight(double c)
{
    double s = width;
    for (const GridItem* item : leftItems) {
        s += item->width;
    }
    // Counts the neighbours from the start of the drag, since a relayout may have moved some to
    // another row meanwhile.
    for (const GridItem* item : status.dragRightItems) {
        s += item->width;
    }
    if (s + c > rowWidth) {
        c = 0;
    } else if (s < rowWidth) {
        c = rowWidth - s;
    }
    if (c <= 0) {
        return;
    }
    auto saved = status.savedWidths.rbegin();
    for (auto it = rightItems.rbegin(); it != rightItems.rend() && saved != status.savedWidths.rend(); ++it, ++saved) {
        GridItem* item = *it;
        // The nearest tile comes last in this walk and takes the whole remainder without a limit.
        if (item == rightItems.front()) {
            item->width += c;
            break;
        }
        const double w = item->width + c;
        if (w <= *saved) {
            item->width = w;
            break;
        }
        item->width = *saved;
        c = w - *saved;
    }
}

void GridItem::updateSizeEnd()
{
    status.dragRightItems = {};
}

}  // namespace sondrix::plotlib
