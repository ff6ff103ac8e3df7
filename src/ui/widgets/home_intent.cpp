/*
 * Routes an intent up the parent chain from the focused widget, and tells which arrow keys the
 * focused control needs for itself. The two functions are independent of each other and keep no
 * state.
 */
#include "ui/widgets/home_intent.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "plotlib/plots/axis_menu/range_slider.h"

namespace sondrix::ui {

bool dispatchIntent(QWidget* focus, HomeIntent intent)
{
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        // IntentHandler is a mixin outside QObject, so the cast is dynamic_cast. A handler that
        // returns false does not end the walk; the next view up is asked.
        if (auto* handler = dynamic_cast<IntentHandler*>(w); handler && handler->handleIntent(intent)) {
            return true;
        }
    }
    return false;
}

bool focusKeepsArrowKey(const QWidget* focus, int key)
{
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    // A disabled control keeps no key, and neither does anything when the key is not an arrow.
    if (!focus || !(horizontal || vertical) || !focus->isEnabled()) {
        return false;
    }
    if (qobject_cast<const QAbstractSlider*>(focus) || qobject_cast<const plotlib::RangeSlider*>(focus) ||
        qobject_cast<const QAbstractSpinBox*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
        qobject_cast<const QPlainTextEdit*>(focus)) {
        return true;
    }
    if (qobject_cast<const QLineEdit*>(focus)) {
        return horizontal;
    }
    if (qobject_cast<const QComboBox*>(focus)) {
        return vertical;
    }
    return false;
}

}  // namespace sondrix::ui
