/*
 * Offers an intent to the focused widget and then to each parent until a handler accepts it; null
 * focus gives false.
 */
#include "ui/home/home_intent.h"

#include <QWidget>

namespace sondrix::ui {

bool dispatchIntent(QWidget* focus, HomeIntent intent)
{
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (auto* handler = dynamic_cast<IntentHandler*>(w); handler && handler->handleIntent(intent)) {
            return true;
        }
    }
    return false;
}

}  // namespace sondrix::ui
