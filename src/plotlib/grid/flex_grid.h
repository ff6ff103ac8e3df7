#pragma once
// The resizable grid of tiles: rows filled left to right and top to bottom inside a vertical scroll area,
// sized by the grid model; the handle in each tile's bottom-right corner resizes it. Knows nothing of plots.
// THREADING: main thread only.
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
    // Takes the children (shown in order) into the grid; they are deleted with it.
    explicit FlexGrid(const std::vector<QWidget*>& children, QWidget* parent = nullptr);
    ~FlexGrid() override;

    const std::vector<std::unique_ptr<GridItem>>& items() const { return items_; }
    const std::vector<GridTile*>& tiles() const { return tiles_; }
    // The layout last shown.
    const std::vector<GridRowLayout>& rows() const { return rows_; }
    // Lays the grid out again for the current width.
    void updateSize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::vector<std::unique_ptr<GridItem>> items_;
    std::vector<GridTile*> tiles_;
    std::unique_ptr<GridLayout> layout_;
    std::vector<GridRowLayout> rows_;
    std::vector<QLabel*> noSpaceLabels_;
    QWidget* content_;
};

}  // namespace sondrix::plotlib
