#include "ui/viewers/json/json_data_explorer.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>

#include "icons/icon_provider.h"

namespace sondrix::ui::viewers {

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
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(kRowHeight);
    scrollAnimation_->setDuration(kScrollAnimationMs);
    scrollAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(store_, &DataExplorerStore::changed, this, [this] {
        updateScrollRange();
        viewport()->update();
    });
    connect(store_, &DataExplorerStore::nodeChanged, viewport(), qOverload<>(&QWidget::update));
    clock_.start();
    turnTimer_ = new QTimer(this);
    turnTimer_->setInterval(16);
    connect(turnTimer_, &QTimer::timeout, this, [this] {
        const qint64 now = clock_.elapsed();
        std::erase_if(turns_, [now](const ArrowTurn& t) { return now - t.startMs >= kArrowTurnMs; });
        if (turns_.empty()) {
            turnTimer_->stop();
        }
        viewport()->update();
    });
    updateScrollRange();
}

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

void JsonDataExplorer::updateScrollRange()
{
    const qint64 total = static_cast<qint64>(store_->displayNodes().size()) * kRowHeight;
    const qint64 range = std::max<qint64>(0, total - viewport()->height());
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<qint64>(range, std::numeric_limits<int>::max())));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void JsonDataExplorer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

int JsonDataExplorer::firstVisibleRow() const
{
    return verticalScrollBar()->value() / kRowHeight;
}

int JsonDataExplorer::rowAt(const QPoint& viewportPos) const
{
    if (viewportPos.y() < 0) {
        return -1;
    }
    const qint64 row = (static_cast<qint64>(verticalScrollBar()->value()) + viewportPos.y()) / kRowHeight;
    return row < static_cast<qint64>(store_->displayNodes().size()) ? static_cast<int>(row) : -1;
}

void JsonDataExplorer::scrollToRow(int row, bool animated)
{
    const int target = std::min(row * kRowHeight, verticalScrollBar()->maximum());
    scrollAnimation_->stop();
    if (!animated) {
        verticalScrollBar()->setValue(target);
        return;
    }
    scrollAnimation_->setStartValue(verticalScrollBar()->value());
    scrollAnimation_->setEndValue(target);
    scrollAnimation_->start();
}

int JsonDataExplorer::keyOffset(const NodeViewModelState& node) const
{
    int x = node.treeDepth * (1 + theme_.guideSpacing);
    if (node.isLeaf()) {
        return x + (node.treeDepth == 0 ? 8 : 32);
    }
    x += node.isCollapsed ? theme_.collapsedGap : 4;
    return x + kToggleWidth;
}

QRect JsonDataExplorer::copyButtonRect(int row) const
{
    const int y = row * kRowHeight - verticalScrollBar()->value();
    return {viewport()->width() - 15 - 8, y + (kRowHeight - 15) / 2, 15, 15};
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
    turns_.push_back({node, clock_.elapsed()});
    turnTimer_->start();
    if (node->isCollapsed) {
        store_->expandNode(node);
    } else {
        store_->collapseNode(node);
    }
}

void JsonDataExplorer::setTheme(DataExplorerTheme theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = std::move(theme);
    updateScrollRange();
    viewport()->update();
}

void JsonDataExplorer::contextMenuEvent(QContextMenuEvent* event)
{
    hoverAt(event->pos());
    emit contextMenuRequested(event->globalPos());
}

int JsonDataExplorer::drawText(QPainter& p, int x, const QRect& rowRect, const QString& text, const TextStyle& base,
                               const TextStyle& match, const TextStyle& focused, std::optional<qsizetype> focusedOffset)
{
    const bool marking = store_->searchResultCount() > 0;
    const std::vector<TextSpan> spans =
        marking ? highlightSpans(text, store_->searchTerm(), focusedOffset) : std::vector<TextSpan>{{text}};
    for (const TextSpan& span : spans) {
        const TextStyle& style = span.kind == TextSpan::Base ? base : span.kind == TextSpan::Match ? match : focused;
        QFont font = style.font;
        font.setUnderline(style.underline || (span.kind == TextSpan::Base && base.underline));
        p.setFont(font);
        const QFontMetrics fm(font);
        const int width = fm.horizontalAdvance(span.text);
        const QRect box(x, rowRect.top(), width, rowRect.height());
        if (style.background.isValid()) {
            p.fillRect(box.adjusted(0, 3, 0, -3), style.background);
        }
        p.setPen(style.color);
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, span.text);
        x += width;
        if (x > rowRect.right()) {
            break;
        }
    }
    return x;
}

void JsonDataExplorer::drawRow(QPainter& p, int row, const QRect& rect)
{
    NodeViewModelState* node = store_->displayNodes()[static_cast<std::size_t>(row)];
    if (store_->isHighlighted(node)) {
        p.fillRect(rect, theme_.hoverColor);
    }
    int x = 0;
    p.setPen(theme_.guideLineColor);
    for (int level = 0; level < node->treeDepth; ++level) {
        p.fillRect(QRect(x, rect.top(), 1, rect.height()), theme_.guideLineColor);
        x += 1 + theme_.guideSpacing;
    }
    const SearchResult* focused = store_->focusedSearchResult();
    auto focusedOffset = [&](SearchMatchLocation where) -> std::optional<qsizetype> {
        if (focused && focused->node == node && focused->location == where) {
            return focused->start;
        }
        return std::nullopt;
    };
    if (node->isLeaf()) {
        x += node->treeDepth == 0 ? 8 : 32;
        x = drawText(p, x, rect, node->key + QLatin1Char(':'), theme_.propertyKeyStyle, theme_.keyHighlightStyle,
                     theme_.focusedKeyHighlightStyle, focusedOffset(SearchMatchLocation::key));
        x += 4;
        const PropertyOverrides o =
            overrides_ ? overrides_(node->value, theme_.valueStyle) : PropertyOverrides{theme_.valueStyle, {}};
        drawText(p, x, rect, jsonValueText(node->value), o.style, theme_.valueHighlightStyle,
                 theme_.focusedValueHighlightStyle, focusedOffset(SearchMatchLocation::value));
    } else {
        if (node->isCollapsed) {
            x += theme_.collapsedGap;
        } else {
            const int lineTop = rect.top() + rect.height() * 48 / 100;
            p.fillRect(QRect(x, lineTop, 1, rect.bottom() - lineTop + 1), theme_.guideLineColor);
            p.fillRect(QRect(x + 1, lineTop, 3, 1), theme_.guideLineColor);
            x += 4;
        }
        // The drop-down arrow points right while collapsed.
        const QRect toggle(x + 2, rect.top() + (rect.height() - 20) / 2, 20, 20);
        p.save();
        p.translate(toggle.center());
        p.rotate(arrowAngle(node));
        icons::IconProvider::named(QStringLiteral("arrow_drop_down"), theme_.rootKeyStyle.color)
            .paint(&p, QRect(-10, -10, 20, 20));
        p.restore();
        x += kToggleWidth;
        x = drawText(p, x, rect, node->key, theme_.rootKeyStyle, theme_.keyHighlightStyle,
                     theme_.focusedKeyHighlightStyle, focusedOffset(SearchMatchLocation::key));
        x += 4;
        QFont summaryFont = theme_.valueStyle.font;
        summaryFont.setBold(false);
        summaryFont.setPixelSize(12);
        p.setFont(summaryFont);
        p.setPen(QColor(0xFF6F6F6F));
        const QString count = QString::number(node->childrenCount());
        const QString summary =
            node->isClass ? QLatin1Char('{') + count + QLatin1Char('}') : QLatin1Char('[') + count + QLatin1Char(']');
        p.drawText(QRect(x + 2, rect.top(), rect.width() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   summary);
    }
    if (node->isFocused) {
        icons::IconProvider::named(QStringLiteral("content_copy"), theme_.rootKeyStyle.color)
            .paint(&p, copyButtonRect(row));
    }
}

void JsonDataExplorer::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(viewport());
    const auto& rows = store_->displayNodes();
    const int offset = verticalScrollBar()->value();
    const int first = offset / kRowHeight;
    const int last = std::min<int>(static_cast<int>(rows.size()) - 1, (offset + viewport()->height()) / kRowHeight);
    for (int row = first; row <= last; ++row) {
        drawRow(p, row, QRect(0, row * kRowHeight - offset, viewport()->width(), kRowHeight));
    }
}

}  // namespace sondrix::ui::viewers
