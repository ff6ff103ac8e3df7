/*
 * Breaks the tiles into rows and works out the width and height they are shown with.
 * GridLayout::layout sizes new tiles, empties the old rows, then offers the tiles in order to the
 * current row; RowFull moves on to the next row, and earlier rows are not tried again. Once the
 * rows are filled, build scales preferred widths to the space and records sizes in the tiles'
 * status, which is where a drag starts from.
 */
#include "plotlib/grid/grid_row.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sondrix::plotlib {

using namespace grid;

void loadInitialSizes(const std::vector<GridItem*>& items, double w)
{
    if (!std::isfinite(w) || w <= 0) {
        return;  // not laid out yet
    }
    for (GridItem* item : items) {
        // A nonzero rowWidth marks a tile as sized, so widths changed by a drag survive later
        // layouts.
        if (item->rowWidth != 0) {
            continue;
        }
        item->rowWidth = w;
        // With the default width 500, 900 gives 1.8 and is rounded up to two columns of 450, while
        // 800 gives 1.6 and one column of 800. A width of 200 gives one column, raised to 300.
        const double b = w / item->width;
        double columns = 0;
        if (b < 1) {
            columns = 1;
        } else if (b > 1.7 && b < 2) {
            columns = 2;
        } else {
            columns = std::trunc(b);
        }
        item->width = std::max(w / columns, kMinWidth);
    }
}

void GridRow::add(GridItem* tile, double x)
{
    if (x < kMinWidth) {
        noSpace = true;
        if (!items.empty()) {
            throw RowFull();
        }
        items.push_back(tile);
        return;
    }
    if (items.empty()) {
        items.push_back(tile);
        return;
    }
    // The first tile's rowWidth stands for the row its size was chosen for. Two tiles of 500 sized
    // for 1000 shrink to 495 each at x 990 and fit; a third brings the sum to 1485 and is refused.
    const double f = items.front()->rowWidth;
    const double p = preferredWidth() + tile->width;
    if (f > x) {
        double s = tile->requestWidth(x / f, x);
        for (GridItem* item : items) {
            s += item->requestWidth(x / f, x);
        }
        if (s > x || p > f) {
            throw RowFull();
        }
    } else if (p > x) {
        throw RowFull();
    }
    // Linked only after the checks have passed, so a refused tile leaves the neighbour lists as
    // they were.
    tile->leftItems = items;
    for (GridItem* item : items) {
        item->rightItems.push_back(tile);
    }
    items.push_back(tile);
}

std::vector<double> GridRow::build(double x)
{
    if (noSpace) {
        return {};
    }
    std::vector<double> widths;
    if (items.size() == 1) {
        GridItem* tile = items.front();
        if (x < tile->width) {
            widths.push_back(x);
            // What the tile shows is what a drag starts from.
            tile->status.size = QSizeF(x, tile->status.size.height());
            tile->status.rowWidth = x;
        } else {
            const double factor = tile->rowWidth > x ? tile->rowWidth / x : 1.0;
            const double w = tile->requestWidth(factor, x);
            widths.push_back(w <= x ? w : x);
        }
    } else if (!items.empty()) {
        widths = calculateAbsoluteWidths(x, std::min(x, preferredWidth()), items);
    }
    const double h = rowHeight();
    for (GridItem* item : items) {
        item->status.size = QSizeF(item->status.size.width(), h);
    }
    return widths;
}

std::vector<double> GridRow::calculateAbsoluteWidths(double x, double target, const std::vector<GridItem*>& list)
{
    std::vector<double> widths(list.size(), 0.0);
    double total = 0;
    for (const GridItem* item : list) {
        total += item->width;
    }
    std::vector<GridItem*> flexible;
    std::vector<std::size_t> flexibleAt;
    double fixed = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        widths[i] = list[i]->requestWidth(target / total, x);
        // Tiles at the minimum are settled; only the others share what is left. Widths 310 and 640
        // with target 900 scale to 294, raised to 300, and 606; that sum is too large, so the
        // second pass gives the other tile 600.
        if (widths[i] > kMinWidth) {
            flexible.push_back(list[i]);
            flexibleAt.push_back(i);
        } else {
            fixed += kMinWidth;
        }
    }
    const double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
    // A second pass over the same tiles would give the same widths again: stop there.
    if (sum <= kOverflowTolerance * target || flexible.empty() || flexible.size() == list.size()) {
        return widths;
    }
    // The recursion gets a shorter, non-empty list, so it ends.
    const std::vector<double> second = calculateAbsoluteWidths(x, target - fixed, flexible);
    for (std::size_t k = 0; k < flexibleAt.size(); ++k) {
        widths[flexibleAt[k]] = second[k];
    }
    return widths;
}

double GridRow::rowHeight() const
{
    double h = 0;
    for (const GridItem* item : items) {
        h = std::max(h, item->height);
    }
    return h;
}

double GridRow::preferredWidth() const
{
    double w = 0;
    for (const GridItem* item : items) {
        w += item->width;
    }
    return w;
}

void GridRow::clear()
{
    for (GridItem* item : items) {
        item->clear();
    }
    items.clear();
    noSpace = false;
}

std::vector<GridRowLayout> GridLayout::layout(double w)
{
    loadInitialSizes(items_, w);
    // Must run before refilling: clearing goes through each row's old tiles to reset their
    // neighbour lists.
    for (GridRow& row : rows_) {
        row.clear();
    }
    const double x = w - kGap;
    std::size_t current = 0;
    for (GridItem* tile : items_) {
        try {
            rows_[current].add(tile, x);
        } catch (const RowFull&) {
            if (current + 1 == rows_.size()) {
                rows_.emplace_back();
            }
            ++current;
            // An empty row takes a tile without throwing, so this call needs no catch.
            rows_[current].add(tile, x);
        }
    }
    std::vector<GridRowLayout> result;
    for (GridRow& row : rows_) {
        if (row.items.empty()) {
            continue;
        }
        GridRowLayout entry;
        entry.items = row.items;
        entry.noSpace = row.noSpace;
        entry.widths = row.build(x);
        entry.height = row.noSpace ? kNoSpaceHeight : row.rowHeight();
        result.push_back(std::move(entry));
    }
    return result;
}

}  // namespace sondrix::plotlib
