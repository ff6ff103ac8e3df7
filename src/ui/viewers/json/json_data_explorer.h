#pragma once
// The rows of a JSON tree store: depth guide lines, an expand toggle and a summary for maps and lists, key and
// value for leaves, search matches marked, a hover background over the row under the pointer and its subtree,
// and a copy button at the right end of that row. Rows are painted, never made into widgets, so a tree of
// millions of rows scrolls as fast as a small one. A row is as high as its tallest part: values with line
// breaks or longer than the row wrap. Heights are measured only for the rows painted or hit and kept per node
// and width; the scroll position counts rows (kRowHeight units per row, a tall row's pixels spread over its
// units), so no row outside the view is ever measured and a row scrolled to stays where it was put.
// THREADING: main thread only.
#include <functional>
#include <memory>
#include <optional>

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include "ui/viewers/json/json_tree_store.h"

class QPropertyAnimation;
class QTextLayout;

namespace sondrix::ui::viewers {

struct TextStyle {
    QFont font;
    QColor color;
    QColor background;  // invalid: none
    bool underline = false;
    bool operator==(const TextStyle&) const = default;
};

struct DataExplorerTheme {
    TextStyle rootKeyStyle;
    TextStyle propertyKeyStyle;
    TextStyle valueStyle;
    TextStyle keyHighlightStyle;
    TextStyle valueHighlightStyle;
    TextStyle focusedKeyHighlightStyle;
    TextStyle focusedValueHighlightStyle;
    QColor guideLineColor;
    int guideSpacing = 8;
    int collapsedGap = 4;
    QColor hoverColor;
    bool operator==(const DataExplorerTheme&) const = default;
};

// What the caller decides for one leaf's value.
struct PropertyOverrides {
    TextStyle style;
    std::function<void()> onTap;
};
using OverrideBuilder = std::function<PropertyOverrides(const Json& value, const TextStyle& valueStyle)>;

// One drawn piece of a highlighted text.
struct TextSpan {
    QString text;
    enum Kind { Base, Match, FocusedMatch } kind = Base;
    bool operator==(const TextSpan&) const = default;
};
// Splits `text` at every plain, case-insensitive occurrence of `term`; the occurrence starting at
// `focusedOffset` is the focused one.
std::vector<TextSpan> highlightSpans(const QString& text, const QString& term, std::optional<qsizetype> focusedOffset);

class JsonDataExplorer : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;
    static constexpr int kToggleWidth = 24;
    static constexpr int kScrollAnimationMs = 300;
    static constexpr int kArrowTurnMs = 300;
    // Longer values are cut there (with an ellipsis): a row of megabytes would stall every paint.
    static constexpr qsizetype kMaxShownChars = 10000;

    JsonDataExplorer(DataExplorerStore* store, DataExplorerTheme theme, OverrideBuilder overrides,
                     QWidget* parent = nullptr);

    DataExplorerStore* store() const { return store_; }
    const DataExplorerTheme& theme() const { return theme_; }
    void setTheme(DataExplorerTheme theme);
    // The displayed row at a point of the viewport, or -1.
    int rowAt(const QPoint& viewportPos) const;
    // The x where the key of a row begins (after guide lines, the leaf gap or the toggle).
    int keyOffset(const NodeViewModelState& node) const;
    // Scrolls so that the row comes to the top, animated unless told otherwise.
    void scrollToRow(int row, bool animated = true);
    int firstVisibleRow() const;
    // The height of a displayed row at the current width: kRowHeight for one line, more for wrapped values.
    int rowHeight(int row) const;
    // Where a displayed row lies in the viewport; empty when it is not in view.
    QRect rowRect(int row) const;
    // The turn of a node's expand arrow in degrees: -90 (pointing right) collapsed, 0 expanded, in between
    // while the turn after a click runs.
    double arrowAngle(const NodeViewModelState* node) const;

signals:
    // The copy button of the row under the pointer.
    void copyRequested(NodeViewModelState* node);
    void contextMenuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct TopOfView {
        int row;
        int offset;  // pixels of that row above the viewport
    };
    struct RowParts;
    TopOfView topOfView() const;
    RowParts rowParts(const NodeViewModelState& node, int width) const;
    std::unique_ptr<QTextLayout> layoutText(const QString& text, const TextStyle& base, const TextStyle& match,
                                            const TextStyle& focused, std::optional<qsizetype> focusedOffset,
                                            int width) const;
    void updateScrollRange();
    void hoverAt(const QPoint& viewportPos);
    QRect copyButtonRect(int row) const;
    void drawRow(QPainter& p, int row, const QRect& rect);

    DataExplorerStore* store_;
    DataExplorerTheme theme_;
    OverrideBuilder overrides_;
    QPropertyAnimation* scrollAnimation_;
    // Arrows turning after a click: the node and when its turn started.
    struct ArrowTurn {
        const NodeViewModelState* node;
        qint64 startMs;
    };
    std::vector<ArrowTurn> turns_;
    QElapsedTimer clock_;
    QTimer* turnTimer_;
    // Measured row heights at heightsWidth_, dropped whenever the rows or their look change.
    mutable QHash<const NodeViewModelState*, int> heights_;
    mutable int heightsWidth_ = -1;
};

}  // namespace sondrix::ui::viewers
