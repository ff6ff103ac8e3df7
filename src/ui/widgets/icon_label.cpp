/*
 * Draws a named icon as a square pixmap when constructed and again on palette or style changes,
 * passing every change event on to QLabel.
 */
#include "ui/widgets/icon_label.h"

#include <QEvent>

#include "icons/icon_provider.h"

namespace sondrix::ui {

IconLabel::IconLabel(QString iconName, int side, QWidget* parent)
    : QLabel(parent), iconName_(std::move(iconName)), side_(side)
{
    render();
}

void IconLabel::changeEvent(QEvent* event)
{
    switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::StyleChange:
            render();
            break;
        default:
            break;
    }
    QLabel::changeEvent(event);
}

void IconLabel::render()
{
    // Looked up by name each time, since only the name and side are stored.
    setPixmap(icons::IconProvider::named(iconName_).pixmap(QSize(side_, side_)));
}

}  // namespace sondrix::ui
