/*
 * Paints a tree of JSON nodes as rows of varying height and turns mouse input into changes of the
 * store or signals. The store owns the list of shown rows; its change signal drops the cached
 * heights, recomputes the scroll range and repaints. Scroll positions are not pixels: each row
 * takes kRowHeight units of the scroll bar however tall it is, and topOfView converts a position
 * back into a row and a pixel offset. Thus a long list needs measuring only around the visible
 * rows and the last screen. Measuring and painting both go through rowParts, which keeps them in
 * agreement.
 */
#include "ui/viewers/json/json_data_explorer.h"

#include <algorithm>
#include <cmath>

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextLayout>

#include "icons/icon_provider.h"

namespace sondrix::ui::viewers {

namespace {

// Space kept free at the right end of a row for the copy button, so that it never covers text.
constexpr int kCopyButtonReserve = 15 + 8 + 4;
// A key is never squeezed below this; a value gets at least this much before the key wraps.
constexpr int kMinPartWidth = 40;

// Used both to measure the summary and to draw it, so the room reserved in rowParts fits the text.
QFont summaryFontOf(const DataExplorerTheme& theme)
{
    QFont font = theme.valueStyle.font;
    font.setBold(false);
    font.setPixelSize(12);
    return font;
}

// A map with three children gives {3}, a list with three gives [3].
QString summaryText(const NodeViewModelState& node)
{
    const QString count = QString::number(node.childrenCount());
    return node.isClass ? QLatin1Char('{') + count + QLatin1Char('}') : QLatin1Char('[') + count + QLatin1Char(']');
}

int partHeight(const QTextLayout& layout)
{
    return static_cast<int>(std::ceil(layout.boundingRect().height()));
}

// The width the text really takes, which for wrapped text can be less than the width it was laid
// out in; the value or summary is placed right after it.
int naturalWidth(const QTextLayout& layout)
{
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    }
    return static_cast<int>(std::ceil(widest));
}

}  // namespace

// The laid-out texts of one row and their positions relative to the row's left edge. The height
// stays kRowHeight unless some text takes more than one line.
struct JsonDataExplorer::RowParts {
    std::unique_ptr<QTextLayout> key;
    std::unique_ptr<QTextLayout> value;  // leaves only
    int keyX = 0;
    int valueX = 0;  // leaves: the value, maps and lists: the summary
    int height = kRowHeight;
};

// Splits the text into consecutive spans that cover it from start to end, ignoring case when
// matching. Matches do not overlap: "aaa" searched for "aa" gives a match "aa" and a plain "a". A
// focused offset marks a span only when it equals the start of that match.
std::vector<TextSpan> highlightSpans(const QString& text, const QString& term, std::optional<qsizetype> focusedOffset)
{
    const QString lowerText = text.toLower();
    const QString lowerTerm = term.toLower();
    if (lowerTerm.isEmpty() || !lowerText.contains(lowerTerm)) {
        return {{text, TextSpan::Base}};
    }
    std::vector<TextSpan> spans;
    qsizetype from = 0;
    for (qsizetype at = lowerText.indexOf(lowerTerm); at >= 0; at = lowerText.indexOf(lowerTerm, from)) {
        if (at > from) {
            spans.push_back({text.mid(from, at - from), TextSpan::Base});
        }
        spans.push_back({text.mid(at, lowerTerm.size()),
                         focusedOffset && *focusedOffset == at ? TextSpan::FocusedMatch : TextSpan::Match});
        from = at + lowerTerm.size();
    }
    if (from < text.size()) {
        spans.push_back({text.mid(from), TextSpan::Base});
    }
    return spans;
}

JsonDataExplorer::JsonDataExplorer(DataExplorerStore* store, DataExplorerTheme theme, OverrideBuilder overrides,
                                   QWidget* parent)
    : QAbstractScrollArea(parent),
      store_(store),
      theme_(std::move(theme)),
      overrides_(std::move(overrides)),
      scrollAnimation_(new QPropertyAnimation(verticalScrollBar(), "value", this))
{
    // Without tracking, move events arrive only while a button is held, and hovering would not
    // work.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(kRowHeight);
    scrollAnimation_->setDuration(kScrollAnimationMs);
    scrollAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(store_, &DataExplorerStore::changed, this, [this] {
        // The rows shown, the search marks (bold, so wider) or the focused match may have changed.
        heights_.clear();
        updateScrollRange();
        viewport()->update();
    });
    // A change within a node only repaints; the cached heights and the scroll range stay as they
    // are.
    connect(store_, &DataExplorerStore::nodeChanged, viewport(), qOverload<>(&QWidget::update));
    clock_.start();
    turnTimer_ = new QTimer(this);
    turnTimer_->setInterval(16);
    connect(turnTimer_, &QTimer::timeout, this, [this] {
        const qint64 now = clock_.elapsed();
        // Finished turns are removed before the repaint, so the last frame shows the arrow at its
        // resting angle, and the timer runs only while something turns.
        std::erase_if(turns_, [now](const ArrowTurn& t) { return now - t.startMs >= kArrowTurnMs; });
        if (turns_.empty()) {
            turnTimer_->stop();
        }
        viewport()->update();
    });
    updateScrollRange();
}

// The node already has its new state when the turn is drawn, so the start angle is that of the
// opposite state. Halfway through collapsing, the eased progress is 0.5 and the angle is 0 + (-90
// - 0) * 0.5 = -45 degrees.
double JsonDataExplorer::arrowAngle(const NodeViewModelState* node) const
{
    const double end = node->isCollapsed ? -90.0 : 0.0;
    for (const ArrowTurn& turn : turns_) {
        if (turn.node == node) {
            const double t = std::clamp(static_cast<double>(clock_.elapsed() - turn.startMs) / kArrowTurnMs, 0.0, 1.0);
            const double eased = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
            const double start = node->isCollapsed ? 0.0 : -90.0;
            return start + (end - start) * eased;
        }
    }
    return end;
}

// Walks up from the last row until a viewport's height is filled, then expresses the hidden part
// of that row in scroll units, rounded up so that the end stays reachable. Take kRowHeight as 30,
// a view of 100, and row 7 being 60 tall with 80 below it: 40 pixels are hidden, and the range is
// 210 + 20 = 230. When the rows do not fill the view, the range stays 0.
void JsonDataExplorer::updateScrollRange()
{
    // The furthest the view goes puts the last row's bottom at the viewport's bottom: only the rows of that last
    // screen are measured.
    const int viewHeight = viewport()->height();
    qint64 range = 0;
    int below = 0;
    for (int row = static_cast<int>(store_->displayNodes().size()) - 1; row >= 0; --row) {
        const int height = rowHeight(row);
        if (below + height >= viewHeight) {
            const qint64 hidden = below + height - viewHeight;
            range = static_cast<qint64>(row) * kRowHeight + (hidden * kRowHeight + height - 1) / height;
            break;
        }
        below += height;
    }
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<qint64>(range, std::numeric_limits<int>::max())));
    verticalScrollBar()->setPageStep(viewHeight);
}

// Reverses the scale of updateScrollRange: with kRowHeight as 30, position 230 is row 7 with 20 of
// 30 units gone, which is 40 pixels of a row 60 tall. An empty list returns early, because there
// is no row to measure.
JsonDataExplorer::TopOfView JsonDataExplorer::topOfView() const
{
    const int value = verticalScrollBar()->value();
    const int row = value / kRowHeight;
    if (row >= static_cast<int>(store_->displayNodes().size())) {
        return {row, 0};
    }
    return {row, (value % kRowHeight) * rowHeight(row) / kRowHeight};
}

// Measures a row on first use and remembers the height by node. Text wraps differently at another
// width, so a changed viewport width empties the cache first.
int JsonDataExplorer::rowHeight(int row) const
{
    const int width = viewport()->width();
    if (width != heightsWidth_) {
        heights_.clear();
        heightsWidth_ = width;
    }
    const NodeViewModelState* node = store_->displayNodes()[static_cast<std::size_t>(row)];
    if (const auto known = heights_.constFind(node); known != heights_.constEnd()) {
        return *known;
    }
    const int height = rowParts(*node, width).height;
    // Scrolling through millions of rows must not keep a height for each.
    if (heights_.size() >= 20000) {
        heights_.clear();
    }
    heights_.insert(node, height);
    return height;
}

// Gives the row's place in the viewport, or an empty rectangle when it lies wholly above or below
// the view. The top is negative for a first row that is partly scrolled away. The walk ends at the
// viewport's bottom, so a distant row costs no more than one screen of heights.
QRect JsonDataExplorer::rowRect(int row) const
{
    const TopOfView top = topOfView();
    if (row < top.row || row >= static_cast<int>(store_->displayNodes().size())) {
        return {};
    }
    int y = -top.offset;
    for (int r = top.row; r < row; ++r) {
        y += rowHeight(r);
        if (y >= viewport()->height()) {
            return {};
        }
    }
    return {0, y, viewport()->width(), rowHeight(row)};
}

void JsonDataExplorer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width changes the wrapping and with it the heights; a new height changes which rows
    // make up the last screen.
    updateScrollRange();
}

int JsonDataExplorer::firstVisibleRow() const
{
    return verticalScrollBar()->value() / kRowHeight;
}

// Returns -1 above the viewport and below the last row, so callers must test the result before
// they index the store.
int JsonDataExplorer::rowAt(const QPoint& viewportPos) const
{
    if (viewportPos.y() < 0) {
        return -1;
    }
    const TopOfView top = topOfView();
    const int count = static_cast<int>(store_->displayNodes().size());
    int y = -top.offset;
    for (int row = top.row; row < count && y <= viewportPos.y(); ++row) {
        y += rowHeight(row);
        if (viewportPos.y() < y) {
            return row;
        }
    }
    return -1;
}

void JsonDataExplorer::scrollToRow(int row, bool animated)
{
    // A row starts at its index times kRowHeight in scroll units, whatever the rows before it
    // measure. Rows of the last screen cannot reach the top, hence the limit.
    const int target = std::min(row * kRowHeight, verticalScrollBar()->maximum());
    // An animation still running would go on writing its own values over the new position.
    scrollAnimation_->stop();
    if (!animated) {
        verticalScrollBar()->setValue(target);
        return;
    }
    scrollAnimation_->setStartValue(verticalScrollBar()->value());
    scrollAnimation_->setEndValue(target);
    scrollAnimation_->start();
}

// Has to match the horizontal steps in drawRow, which paints guides and arrow from its own running
// x. With a guide spacing of 10, a leaf at depth 2 starts at 2 * 11 + 32 = 54.
int JsonDataExplorer::keyOffset(const NodeViewModelState& node) const
{
    int x = node.treeDepth * (1 + theme_.guideSpacing);
    if (node.isLeaf()) {
        return x + (node.treeDepth == 0 ? 8 : 32);
    }
    x += node.isCollapsed ? theme_.collapsedGap : 4;
    return x + kToggleWidth;
}

// Painting and hit testing share this rectangle. A row out of sight yields an empty one, which
// contains no point.
QRect JsonDataExplorer::copyButtonRect(int row) const
{
    const QRect rect = rowRect(row);
    if (rect.isEmpty()) {
        return {};
    }
    return {rect.width() - 15 - 8, rect.top() + (rect.height() - 15) / 2, 15, 15};
}

void JsonDataExplorer::hoverAt(const QPoint& viewportPos)
{
    const int row = rowAt(viewportPos);
    store_->setHoveredNode(row < 0 ? nullptr : store_->displayNodes()[static_cast<std::size_t>(row)]);
}

void JsonDataExplorer::mouseMoveEvent(QMouseEvent* event)
{
    hoverAt(event->position().toPoint());
    const int row = rowAt(event->position().toPoint());
    bool clickable = false;
    if (row >= 0) {
        const NodeViewModelState* node = store_->displayNodes()[static_cast<std::size_t>(row)];
        // Maps and lists can be clicked to fold; a leaf only when its override supplies a tap
        // action. The builder is called for leaves while measuring, painting, moving and pressing,
        // so it runs often.
        clickable = !node->isLeaf() || (overrides_ && overrides_(node->value, theme_.valueStyle).onTap);
    }
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void JsonDataExplorer::leaveEvent(QEvent* event)
{
    store_->setHoveredNode(nullptr);
    QAbstractScrollArea::leaveEvent(event);
}

void JsonDataExplorer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos);
    if (row < 0) {
        return;
    }
    NodeViewModelState* node = store_->displayNodes()[static_cast<std::size_t>(row)];
    // The button is tested before the row itself, so that copying a map or list does not also fold
    // it. Only the focused row shows the button, so elsewhere the same spot acts as part of the
    // row.
    if (node->isFocused && copyButtonRect(row).contains(pos)) {
        emit copyRequested(node);
        return;
    }
    if (node->isLeaf()) {
        if (overrides_) {
            const PropertyOverrides o = overrides_(node->value, theme_.valueStyle);
            if (o.onTap) {
                o.onTap();
            }
        }
        return;
    }
    // The arrow turns to its new direction over a moment.
    std::erase_if(turns_, [node](const ArrowTurn& t) { return t.node == node; });
    // A repeated click replaces the node's earlier turn; with two entries arrowAngle would find
    // the older one first. The turn is recorded before the store flips the state that arrowAngle
    // reads.
    turns_.push_back({node, clock_.elapsed()});
    turnTimer_->start();
    if (node->isCollapsed) {
        store_->expandNode(node);
    } else {
        store_->collapseNode(node);
    }
}

// An equal theme returns early and keeps the measured heights. Otherwise fonts and spacing may
// differ, so the heights must go before the range is computed from them.
void JsonDataExplorer::setTheme(DataExplorerTheme theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = std::move(theme);
    heights_.clear();
    updateScrollRange();
    viewport()->update();
}

void JsonDataExplorer::contextMenuEvent(QContextMenuEvent* event)
{
    // The signal carries only a screen position; updating the hovered node first lets a receiver
    // learn from the store which row was meant.
    hoverAt(event->pos());
    emit contextMenuRequested(event->globalPos());
}

// Cuts overlong text, marks search matches and breaks the result into lines of the given width.
// The spans are taken before line breaks are replaced, and each replacement is one character for
// one, so their lengths still fit the text.
std::unique_ptr<QTextLayout> JsonDataExplorer::layoutText(const QString& text, const TextStyle& base,
                                                          const TextStyle& match, const TextStyle& focused,
                                                          std::optional<qsizetype> focusedOffset, int width) const
{
    QString shown = text.size() > kMaxShownChars ? text.left(kMaxShownChars) + QChar(0x2026) : text;
    const bool marking = store_->searchResultCount() > 0;
    const std::vector<TextSpan> spans =
        marking ? highlightSpans(shown, store_->searchTerm(), focusedOffset) : std::vector<TextSpan>{{shown}};
    // The layout breaks lines only at line separators; the replacements keep every offset where it was.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] == QLatin1Char('\n')) {
            shown[i] = QChar::LineSeparator;
        } else if (shown[i] == QLatin1Char('\r')) {
            const bool pair = i + 1 < shown.size() && shown[i + 1] == QLatin1Char('\n');
            // Of a CR LF pair the CR becomes a zero-width space and the LF the separator, which
            // gives one break instead of two; a lone CR breaks the line itself.
            shown[i] = pair ? QChar(0x200B) : QChar(QChar::LineSeparator);
        }
    }
    QList<QTextLayout::FormatRange> formats;
    int at = 0;
    for (const TextSpan& span : spans) {
        const TextStyle& style = span.kind == TextSpan::Base ? base : span.kind == TextSpan::Match ? match : focused;
        QTextCharFormat format;
        format.setFont(style.font);
        format.setForeground(style.color);
        if (style.background.isValid()) {
            format.setBackground(style.background);
        }
        format.setFontUnderline(style.underline || (span.kind == TextSpan::Base && base.underline));
        const int length = static_cast<int>(span.text.size());
        formats.push_back({at, length, format});
        // Adding up the span lengths gives each range its start, which works only because the
        // spans cover the text without gaps.
        at += length;
    }
    auto layout = std::make_unique<QTextLayout>(shown, base.font);
    QTextOption option;
    // Breaks between words where possible and inside a word when it alone is too wide, as with
    // long identifiers.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // The layout needs a positive width even when the caller has no room left.
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

// Lays out the key and, for a leaf, the value, and derives the row's height from them. Nothing is
// cached here: rowHeight keeps just the height, and drawRow calls this again for each paint.
JsonDataExplorer::RowParts JsonDataExplorer::rowParts(const NodeViewModelState& node, int width) const
{
    const SearchResult* focused = store_->focusedSearchResult();
    // A focused match belongs to one node and to either its key or its value, so the same offset
    // is not emphasised in the other part.
    auto focusedOffset = [&](SearchMatchLocation where) -> std::optional<qsizetype> {
        if (focused && focused->node == &node && focused->location == where) {
            return focused->start;
        }
        return std::nullopt;
    };
    RowParts parts;
    parts.keyX = keyOffset(node);
    const int usable = width - kCopyButtonReserve;
    if (node.isLeaf()) {
        // The key keeps its own width unless that would leave the value no room; the value takes the rest.
        const int keyRoom = std::max(kMinPartWidth, usable - parts.keyX - 4 - kMinPartWidth);
        parts.key = layoutText(node.key + QLatin1Char(':'), theme_.propertyKeyStyle, theme_.keyHighlightStyle,
                               theme_.focusedKeyHighlightStyle, focusedOffset(SearchMatchLocation::key), keyRoom);
        // With a width of 400 and the key at 50, 373 is usable and the key may take 279. A key 100
        // wide puts the value at 154 with 219 left; a key filling its room puts it at 333, leaving
        // the minimum of 40.
        parts.valueX = parts.keyX + std::min(naturalWidth(*parts.key), keyRoom) + 4;
        const PropertyOverrides o =
            overrides_ ? overrides_(node.value, theme_.valueStyle) : PropertyOverrides{theme_.valueStyle, {}};
        parts.value = layoutText(jsonValueText(node.value), o.style, theme_.valueHighlightStyle,
                                 theme_.focusedValueHighlightStyle, focusedOffset(SearchMatchLocation::value),
                                 std::max(kMinPartWidth, usable - parts.valueX));
    } else {
        // The extra 2 pixels match the shift with which drawRow paints the summary.
        const int summaryWidth = QFontMetrics(summaryFontOf(theme_)).horizontalAdvance(summaryText(node)) + 2;
        const int keyRoom = std::max(kMinPartWidth, usable - parts.keyX - 4 - summaryWidth);
        parts.key = layoutText(node.key, theme_.rootKeyStyle, theme_.keyHighlightStyle, theme_.focusedKeyHighlightStyle,
                               focusedOffset(SearchMatchLocation::key), keyRoom);
        parts.valueX = parts.keyX + std::min(naturalWidth(*parts.key), keyRoom) + 4;
    }
    const bool oneLine = parts.key->lineCount() <= 1 && (!parts.value || parts.value->lineCount() <= 1);
    if (!oneLine) {
        // Wrapped text keeps the space above and below that a single line has in a row.
        const int lineHeight = static_cast<int>(std::ceil(QFontMetricsF(theme_.valueStyle.font).height()));
        // With kRowHeight as 30 and a line height of 16, the padding is 14, so three lines
        // totalling 48 give a row of 62.
        const int padding = std::max(0, kRowHeight - lineHeight);
        const int tallest = std::max(partHeight(*parts.key), parts.value ? partHeight(*parts.value) : 0);
        parts.height = std::max(kRowHeight, tallest + padding);
    }
    return parts;
}

void JsonDataExplorer::drawRow(QPainter& p, int row, const QRect& rect)
{
    NodeViewModelState* node = store_->displayNodes()[static_cast<std::size_t>(row)];
    // Filled first so that guides, text and icons lie on top of the highlight.
    if (store_->isHighlighted(node)) {
        p.fillRect(rect, theme_.hoverColor);
    }
    int x = 0;
    for (int level = 0; level < node->treeDepth; ++level) {
        p.fillRect(QRect(x, rect.top(), 1, rect.height()), theme_.guideLineColor);
        x += 1 + theme_.guideSpacing;
    }
    const RowParts parts = rowParts(*node, rect.width());
    // One line sits in the middle of a row; a leaf's parts align at the top, a map's or list's in the middle.
    auto topFor = [&](const QTextLayout& layout) {
        const int height = partHeight(layout);
        // In a tall leaf row the key and value share their first line, placed as in a row of
        // normal height: with a row of 30 and a line of 16, 7 pixels below the top.
        if (node->isLeaf() && rect.height() > kRowHeight) {
            const int lineHeight = static_cast<int>(std::ceil(QFontMetricsF(theme_.valueStyle.font).height()));
            return rect.top() + std::max(0, kRowHeight - lineHeight) / 2;
        }
        return rect.top() + (rect.height() - height) / 2;
    };
    if (node->isLeaf()) {
        parts.key->draw(&p, QPointF(parts.keyX, topFor(*parts.key)));
        parts.value->draw(&p, QPointF(parts.valueX, topFor(*parts.value)));
    } else {
        if (node->isCollapsed) {
            x += theme_.collapsedGap;
        } else {
            // An expanded node draws a line from just above its middle to the row's bottom, at the
            // x where a row one level deeper paints its last guide, so the two join.
            // QRect::bottom() is the last pixel inside the rectangle, hence the + 1.
            const int lineTop = rect.top() + rect.height() * 48 / 100;
            p.fillRect(QRect(x, lineTop, 1, rect.bottom() - lineTop + 1), theme_.guideLineColor);
            p.fillRect(QRect(x + 1, lineTop, 3, 1), theme_.guideLineColor);
            x += 4;
        }
        // The drop-down arrow points right while collapsed.
        const QRect toggle(x + 2, rect.top() + (rect.height() - 20) / 2, 20, 20);
        p.save();
        // The origin moves to the arrow's centre so that the rotation turns the icon in place; the
        // saved state is restored before the texts are drawn.
        p.translate(toggle.center());
        p.rotate(arrowAngle(node));
        icons::IconProvider::named(QStringLiteral("arrow_drop_down"), theme_.rootKeyStyle.color)
            .paint(&p, QRect(-10, -10, 20, 20));
        p.restore();
        parts.key->draw(&p, QPointF(parts.keyX, topFor(*parts.key)));
        p.setFont(summaryFontOf(theme_));
        p.setPen(QColor(0xFF6F6F6F));
        p.drawText(QRect(parts.valueX + 2, rect.top(), rect.width() - parts.valueX, rect.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, summaryText(*node));
    }
    if (node->isFocused) {
        icons::IconProvider::named(QStringLiteral("content_copy"), theme_.rootKeyStyle.color)
            .paint(&p, copyButtonRect(row));
    }
}

// Starts at the partly hidden top row with a negative y and stops at the viewport's bottom, so the
// cost depends on the rows in sight and not on the size of the tree.
void JsonDataExplorer::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(viewport());
    const int count = static_cast<int>(store_->displayNodes().size());
    const TopOfView top = topOfView();
    const int width = viewport()->width();
    int y = -top.offset;
    for (int row = top.row; row < count && y < viewport()->height(); ++row) {
        const int height = rowHeight(row);
        drawRow(p, row, QRect(0, y, width, height));
        y += height;
    }
}

}  // namespace sondrix::ui::viewers
