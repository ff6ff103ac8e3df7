#pragma once
// One tile of the plot grid: its preferred size, the row width it was sized for, its neighbours in the row of
// the last layout, and the drag that resizes it (the height sets the row's, the width is traded with the
// neighbours).
// THREADING: main thread only.
#include <functional>
#include <vector>

#include <QSizeF>

namespace sondrix::plotlib {

namespace grid {
inline constexpr double kDefaultWidth = 500;
inline constexpr double kDefaultHeight = 400;
inline constexpr double kMinWidth = 300;
inline constexpr double kMinHeight = 300;
inline constexpr double kGap = 10;
inline constexpr double kMinFactor = 0.7;
inline constexpr double kMaxFactor = 1.2;
inline constexpr double kOverflowTolerance = 1.0001;
inline constexpr double kTail = 200;
inline constexpr double kNoSpaceHeight = 300;
}  // namespace grid

class GridItem;

struct GridStatus {
    QSizeF size{0, 0};
    double rowWidth = 0;
    std::vector<double> savedWidths;
    std::vector<GridItem*> dragRightItems;
};

class GridItem {
public:
    explicit GridItem(std::function<void()> resized = {}) : onResize(std::move(resized)) {}

    double rowWidth = 0;  // 0: not sized by the first layout yet
    double width = grid::kDefaultWidth;
    double height = grid::kDefaultHeight;
    std::function<void()> onResize;
    std::vector<GridItem*> leftItems;
    std::vector<GridItem*> rightItems;
    GridStatus status;

    // The width scaled by factor (kept within 0.7..1.2), recorded in the status; 300 when it would be less.
    double requestWidth(double factor, double rowWidth);
    // Left neighbours, right neighbours, then this tile.
    std::vector<GridItem*> widgetsInRow();
    void clear();

    void updateSizeStart();
    void updateSize(double dx, double dy);
    void updateSizeEnd();

private:
    // The steps of updateSize.
    void resizeHeight(double dy);
    // Widens or narrows this tile and its left side; returns what they could not take.
    double resizeLeftSide(double dx);
    // Width taken on the left comes from the right, the nearest first, each down to its minimum (c <= 0).
    void takeFromRight(double c);
    // Width freed on the left goes back to the right, the farthest first up to its width at drag start.
    void giveBackToRight(double c);
};

}  // namespace sondrix::plotlib
