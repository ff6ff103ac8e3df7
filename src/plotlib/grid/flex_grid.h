#pragma once
// The resizable grid of tiles: rows filled left to right and top to bottom inside a vertical scroll area,
// sized by the grid model; the handle in each tile's bottom-right corner resizes it. Knows nothing of plots.
// A tile and its child are built only while its row is in view, and go when the row leaves it: a file with
// hundreds of plots opens with the few on screen. The sizes of every tile live on in the grid model.
// THREADING: main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <QScrollArea>

#include "plotlib/grid/grid_row.h"

class QLabel;
class QToolButton;

namespace sondrix::plotlib {

// One tile's view: the child with the resize handle over its bottom-right corner, and the gaps right of and
// below it. Built once; the child keeps its state when rows change.
class GridTile : public QWidget {
    Q_OBJECT
public:
    GridTile(QWidget* child, GridItem& item, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    QToolButton* handle() const { return handle_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* child_;
    GridItem& item_;
    QToolButton* handle_;
    QPointF lastDragPoint_;
    bool dragging_ = false;
};

class FlexGrid : public QScrollArea {
    Q_OBJECT
public:
    // Makes the child of tile `index` when its row comes into view; the grid owns it from then on.
    using ChildBuilder = std::function<QWidget*(std::size_t index)>;
    // Told just before the child of tile `index` goes with its row out of view.
    using ChildRelease = std::function<void(std::size_t index, QWidget* child)>;

    FlexGrid(std::size_t count, ChildBuilder build, ChildRelease release = {}, QWidget* parent = nullptr);
    ~FlexGrid() override;

    const std::vector<std::unique_ptr<GridItem>>& items() const { return items_; }
    // One entry per tile: the tile while its row is in view, null otherwise.
    const std::vector<GridTile*>& tiles() const { return tiles_; }
    std::size_t builtTiles() const;
    // The layout last shown.
    const std::vector<GridRowLayout>& rows() const { return rows_; }
    // Lays the grid out again for the current width.
    void updateSize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Builds the tiles of the rows in view, places them, and lets the others go.
    void updateShownTiles();
    std::size_t indexOf(const GridItem* item) const;
    void releaseTile(std::size_t index);

    ChildBuilder build_;
    ChildRelease release_;
    std::vector<std::unique_ptr<GridItem>> items_;
    std::vector<GridTile*> tiles_;
    std::unique_ptr<GridLayout> layout_;
    std::vector<GridRowLayout> rows_;
    std::vector<double> rowTops_;
    std::vector<QLabel*> noSpaceLabels_;
    QWidget* content_;
};

}  // namespace sondrix::plotlib
