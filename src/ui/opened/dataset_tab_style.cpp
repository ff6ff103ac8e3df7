#include "ui/opened/dataset_tab_style.h"

#include <algorithm>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionTab>

#include "ui/opened/multi_tab.h"
#include "ui/widgets/theme_colors.h"

namespace sondrix::ui::opened {

QColor tabSelectedColor(const QWidget* widget)
{
    const core::ColorScheme scheme = themeScheme(widget);
    return orFallback(scheme.onInverseSurface, scheme.surface);
}

QColor tabUnselectedColor(const QWidget* widget)
{
    const core::ColorScheme scheme = themeScheme(widget);
    return orFallback(scheme.surfaceContainer, scheme.surface);
}

bool tabHasDivider(bool selected, bool afterSelected, bool first, bool liveShown)
{
    return !selected && !afterSelected && !(first && liveShown);
}

void DatasetTabStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    const auto* bar = qobject_cast<const DatasetTabBar*>(widget);
    if (element != CE_TabBarTab || !tab || !bar) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool live = bar->liveShown();
    const bool selected = tab->state.testFlag(State_Selected);
    const bool first = tab->position == QStyleOptionTab::Beginning || tab->position == QStyleOptionTab::OnlyOneTab;
    const QRect r = tab->rect;
    const QColor background = selected && !live ? tabSelectedColor(bar) : tabUnselectedColor(bar);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(r);
    QPainterPath shape;
    // Only the top corners are round: the rectangle runs on below the tab.
    shape.addRoundedRect(QRectF(r.x(), r.y(), r.width(), r.height() + kRadius), kRadius, kRadius);
    painter->fillPath(shape, background);
    if (tabHasDivider(selected, tab->selectedPosition == QStyleOptionTab::PreviousIsSelected, first, live)) {
        const int inset = std::max(0, (r.height() - 30) / 2) + 6;
        painter->fillRect(QRect(r.left(), r.top() + inset, 2, r.height() - 2 * inset), themeScheme(bar).outlineVariant);
    }
    const int right = tab->rightButtonSize.isValid() ? tab->rightButtonSize.width() + 8 : 8;
    const QRect text = r.adjusted(12, 0, -right, 0);
    painter->setClipRect(text);
    painter->setPen(tab->palette.color(QPalette::WindowText));
    painter->setFont(bar->font());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tab->text);
    if (bar->fontMetrics().horizontalAdvance(tab->text) > text.width()) {
        // Cut: the end fades into the tab's background.
        const QRect fade(text.right() - kFadeWidth + 1, r.top(), kFadeWidth, r.height());
        QLinearGradient gradient(fade.topLeft(), fade.topRight());
        QColor clear = background;
        clear.setAlpha(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, background);
        painter->fillRect(fade, gradient);
    }
    painter->restore();
}

void DatasetTabStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const
{
    if (element != PE_IndicatorTabClose) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QColor text = option->palette.color(QPalette::WindowText);
    const QRectF r = QRectF(option->rect).adjusted(1, 1, -1, -1);
    const qreal side = std::min(r.width(), r.height());
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option->state.testFlag(State_MouseOver)) {
        QColor disc = text;
        disc.setAlpha(40);
        painter->setPen(Qt::NoPen);
        painter->setBrush(disc);
        painter->drawEllipse(box);
    }
    painter->setPen(QPen(text, 1.4, Qt::SolidLine, Qt::RoundCap));
    const QRectF cross = box.adjusted(side * 0.3, side * 0.3, -side * 0.3, -side * 0.3);
    painter->drawLine(cross.topLeft(), cross.bottomRight());
    painter->drawLine(cross.topRight(), cross.bottomLeft());
    painter->restore();
}

}  // namespace sondrix::ui::opened
