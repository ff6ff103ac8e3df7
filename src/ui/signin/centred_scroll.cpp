/*
 * Sets the page column between two stretches inside a holder widget that the scroll area owns and
 * resizes, so a column taller than the window scrolls.
 */
#include "ui/signin/centred_scroll.h"

#include <QHBoxLayout>
#include <QScrollArea>

namespace sondrix::ui {

QScrollArea* centredInScroll(QWidget* column)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QWidget;
    auto* outerLayout = new QHBoxLayout(outer);
    outerLayout->addStretch();
    outerLayout->addWidget(column, 1);
    outerLayout->addStretch();
    scroll->setWidget(outer);
    return scroll;
}

}  // namespace sondrix::ui
