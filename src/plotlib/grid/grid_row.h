#pragma once
// One row of the plot grid and the first-layout sizing of its tiles.
// THREADING: main thread only.
#include <stdexcept>
#include <vector>

#include "plotlib/grid/grid_item.h"

namespace sondrix::plotlib {

struct RowFull : std::runtime_error {
    RowFull() : std::runtime_error("Row is full") {}
};

// Sizes the tiles that no layout has sized yet: as many columns of at least 300 as the width holds.
void loadInitialSizes(const std::vector<GridItem*>& items, double availableWidth);

class GridRow {
public:
    std::vector<GridItem*> items;
    bool noSpace = false;

    // Appends the tile or throws RowFull.
    void add(GridItem* tile, double rowWidth);
    // The shown width of each tile, in order (none for a row without space); sets each tile's status.
    std::vector<double> build(double rowWidth);
    double rowHeight() const;
    double preferredWidth() const;
    void clear();

    static std::vector<double> calculateAbsoluteWidths(double rowWidth, double target,
                                                       const std::vector<GridItem*>& items);
};

// The layout of all tiles for an available width: the rows that hold tiles, each with its tiles' widths.
struct GridRowLayout {
    std::vector<GridItem*> items;
    std::vector<double> widths;
    double height = 0;
    bool noSpace = false;
};

class GridLayout {
public:
    explicit GridLayout(std::vector<GridItem*> items) : items_(std::move(items)), rows_(1) {}
    std::vector<GridRowLayout> layout(double availableWidth);

private:
    std::vector<GridItem*> items_;
    std::vector<GridRow> rows_;
};

}  // namespace sondrix::plotlib
