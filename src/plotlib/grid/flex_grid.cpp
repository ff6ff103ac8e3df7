/*
 * Shows grid tiles in a vertical scroll area and keeps widgets only for the rows that cross the
 * viewport. FlexGrid owns the GridItem models and lends raw pointers to GridLayout; updateSize
 * asks it for rows, turns their heights into rowTops_, and updateShownTiles then builds, places or
 * releases tiles. Scrolling repeats just that last step. A drag on a tile's handle changes its
 * GridItem, whose onResize callback leads back into updateSize, so the whole grid is laid out
 * again while the drag goes on.
 */
#include "plotlib/grid/flex_grid.h"

#include <algorithm>

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>

#include "icons/icon_provider.h"

namespace sondrix::plotlib {

using namespace grid;

namespace {
constexpr int kHandleSize = 24;
}

// The child becomes a Qt child of the tile and dies with it. The item is held by reference, so it
// must outlive the tile.
GridTile::GridTile(QWidget* child, GridItem& item, QWidget* parent)
    : QWidget(parent), child_(child), item_(item), handle_(new QToolButton(this))
{
    child_->setParent(this);
    handle_->setIcon(icons::IconProvider::named(QStringLiteral("drag_indicator")));
    handle_->setToolTip(QStringLiteral("Drag to resize"));
    handle_->setAutoRaise(true);
    handle_->setCursor(Qt::SizeFDiagCursor);
    handle_->installEventFilter(this);
}

// The gap lies inside the tile, on its right and bottom: a 500 by 400 tile gives the child 490 by
// 390 and puts the handle at 466, 366. The clamps to 0 keep a tile smaller than the gap from
// asking for negative sizes.
void GridTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = std::max(0, width() - static_cast<int>(kGap));
    const int h = std::max(0, height() - static_cast<int>(kGap));
    child_->setGeometry(0, 0, w, h);
    handle_->setGeometry(std::max(0, w - kHandleSize), std::max(0, h - kHandleSize), kHandleSize, kHandleSize);
    handle_->raise();
}

bool GridTile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != handle_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                dragging_ = true;
                // Global coordinates, because each resize moves the handle under the pointer and
                // would shift local ones.
                lastDragPoint_ = mouse->globalPosition();
                // Has to come before the first updateSize: it copies the shown sizes into the item
                // and notes the right neighbours.
                item_.updateSizeStart();
            }
            return true;
        }
        case QEvent::MouseMove: {
            if (!dragging_) {
                return false;
            }
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPointF delta = mouse->globalPosition() - lastDragPoint_;
            lastDragPoint_ = mouse->globalPosition();
            item_.updateSize(delta.x(), delta.y());
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (dragging_) {
                dragging_ = false;
                item_.updateSizeEnd();
            }
            return true;
        default:
            return QWidget::eventFilter(watched, event);
    }
}

FlexGrid::FlexGrid(std::size_t count, ChildBuilder build, ChildRelease release, QWidget* parent)
    : QScrollArea(parent), build_(std::move(build)), release_(std::move(release)), content_(new QWidget)
{
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    // An always visible bar keeps the viewport width independent of the content height, so a
    // layout cannot change the width it was made for.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    std::vector<GridItem*> raw;
    for (std::size_t i = 0; i < count; ++i) {
        // Each item lives on the heap, so the raw pointers in the layout stay valid while items_
        // grows.
        items_.push_back(std::make_unique<GridItem>([this] { updateSize(); }));
        raw.push_back(items_.back().get());
    }
    tiles_.assign(count, nullptr);
    layout_ = std::make_unique<GridLayout>(raw);
    setWidget(content_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateShownTiles(); });
}

FlexGrid::~FlexGrid()
{
    // The tiles refer to the items: they go first.
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        if (tiles_[i] && release_) {
            release_(i, tiles_[i]->child());
        }
    }
    // takeWidget hands content_ back from the scroll area; deleting it here takes tiles, children
    // and labels along while items_ still exists.
    delete takeWidget();
}

std::size_t FlexGrid::builtTiles() const
{
    return static_cast<std::size_t>(std::count_if(tiles_.begin(), tiles_.end(), [](GridTile* t) { return t; }));
}

std::size_t FlexGrid::indexOf(const GridItem* item) const
{
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == item) {
            return i;
        }
    }
    return items_.size();
}

void FlexGrid::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    updateSize();
}

void FlexGrid::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    updateSize();
}

void FlexGrid::updateSize()
{
    // The first layout sizes the tiles for good: not before the grid has the width it is shown at.
    if (!isVisible()) {
        return;
    }
    const double available = viewport()->width();
    rows_ = layout_->layout(available);
    for (QLabel* label : noSpaceLabels_) {
        label->deleteLater();
    }
    noSpaceLabels_.clear();
    rowTops_.clear();
    double y = 0;
    const int contentWidth = std::max(0, static_cast<int>(available));
    for (const GridRowLayout& row : rows_) {
        rowTops_.push_back(y);
        if (row.noSpace) {
            auto* label = new QLabel(QStringLiteral("No space"), content_);
            label->setAlignment(Qt::AlignCenter);
            label->setGeometry(0, static_cast<int>(y), contentWidth, static_cast<int>(kNoSpaceHeight));
            label->show();
            noSpaceLabels_.push_back(label);
            y += kNoSpaceHeight;
        } else {
            y += row.height;
        }
    }
    // Resizing may move the scroll bar value and so run updateShownTiles through its signal;
    // rowTops_ must be complete by then. The direct call below covers the case where the value
    // stays.
    content_->resize(contentWidth, static_cast<int>(y + kTail));
    updateShownTiles();
}

void FlexGrid::releaseTile(std::size_t index)
{
    GridTile* tile = tiles_[index];
    if (!tile) {
        return;
    }
    // The slot is emptied before the callback, so tiles_ no longer offers a tile that is on its
    // way out.
    tiles_[index] = nullptr;
    if (release_) {
        release_(index, tile->child());
    }
    // It may be in the middle of one of its own events (a drag of its handle).
    tile->hide();
    tile->deleteLater();
}

void FlexGrid::updateShownTiles()
{
    if (rowTops_.size() != rows_.size()) {
        return;
    }
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    std::vector<bool> shown(tiles_.size(), false);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const GridRowLayout& row = rows_[r];
        const double y = rowTops_[r];
        // A row that only touches an edge is out of view: with top 400 and bottom 1000, a row from
        // 0 to 400 and one starting at 1000 are both passed over.
        if (row.noSpace || y >= bottom || y + row.height <= top) {
            continue;
        }
        double x = 0;
        for (std::size_t k = 0; k < row.items.size(); ++k) {
            const std::size_t i = indexOf(row.items[k]);
            if (i >= tiles_.size()) {
                continue;
            }
            if (!tiles_[i]) {
                QWidget* child = build_ ? build_(i) : nullptr;
                if (!child) {
                    // A missing builder or a null child still gets an empty widget, since GridTile
                    // uses its child unchecked.
                    child = new QWidget;
                }
                tiles_[i] = new GridTile(child, *items_[i], content_);
            }
            tiles_[i]->setGeometry(static_cast<int>(x), static_cast<int>(y), static_cast<int>(row.widths[k]),
                                   static_cast<int>(row.height));
            tiles_[i]->show();
            shown[i] = true;
            x += row.widths[k];
        }
    }
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        if (!shown[i]) {
            releaseTile(i);
        }
    }
}

}  // namespace sondrix::plotlib
