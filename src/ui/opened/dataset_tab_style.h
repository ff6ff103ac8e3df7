#pragma once
// How a dataset tab is drawn: its background in the strip's selected or unselected colour with top corners
// rounded to radius 10, a divider at its left edge (not on the selected tab, the tab after it, or the first
// tab while the live tab is shown), and its title on one line, faded out at the right where it is cut.
// The close button is a small cross in the body text colour. Everything else goes to the application's style.
// Also draws the tab that is being dragged.
// THREADING: main thread only (painting).
#include <QColor>
#include <QProxyStyle>

class QWidget;

namespace sondrix::ui::opened {

// The strip's two colours: the shown tab and the content area, and the bar with the other tabs.
QColor tabSelectedColor(const QWidget* widget);
QColor tabUnselectedColor(const QWidget* widget);

// Whether a tab draws its left divider.
bool tabHasDivider(bool selected, bool afterSelected, bool first, bool liveShown);

class DatasetTabStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int kRadius = 10;
    static constexpr int kFadeWidth = 24;

    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    // The close button: a small cross in the body text colour, on a faint disc while the pointer is over it.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

}  // namespace sondrix::ui::opened
