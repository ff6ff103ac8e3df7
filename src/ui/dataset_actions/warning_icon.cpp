/*
 * Checks a dataset's attributes against a schema once, in the constructor, and keeps the resulting
 * messages for the icon's lifetime. A non-empty list makes the icon visible; pointer entry or a
 * click then builds a fresh panel from those messages. Leaving, hiding, a second click and
 * destruction go through one removal path, and `overlay_` tells both sides whether a panel is up.
 */
#include "ui/dataset_actions/warning_icon.h"

#include <QEnterEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "browser/schema_compliance.h"
#include "icons/icon_provider.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui::browserlist {

using browser::DatasetDBPtr;

WarningIconWithOverlay::WarningIconWithOverlay(DatasetDBPtr dataset, std::optional<rest::SchemaReadV3> schema,
                                               QWidget* parent)
    : QToolButton(parent), warnings_(browser::checkSchemaCompliance(dataset->attributes, schema))
{
    setObjectName(QStringLiteral("schemaWarningIcon"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(16, 16));
    setIcon(icons::IconProvider::named(QStringLiteral("warning"), roleColor(ColorRole::warning)));
    setVisible(!warnings_.isEmpty());
    setAccessibleName(QStringLiteral("Schema warnings"));
    setAccessibleDescription(warnings_.join(QLatin1Char('\n')));
    connect(this, &QToolButton::clicked, this, [this] {
        if (overlay_) {
            removeOverlay();
        } else {
            showOverlay();
        }
    });
}

// The panel is a child of the window, not of this icon, so Qt's parent cleanup would leave it on
// screen after the icon.
WarningIconWithOverlay::~WarningIconWithOverlay()
{
    removeOverlay();
}

void WarningIconWithOverlay::showOverlay()
{
    if (overlay_ || warnings_.isEmpty() || !window()) {
        return;
    }
    QWidget* host = window();
    auto* panel = new FloatingPanel(4, 6, host);
    panel->setObjectName(QStringLiteral("schemaWarningOverlay"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(10 + panel->shadowSide(), 8, 10 + panel->shadowSide(), 8 + panel->shadowBottom());
    QStringList lines{QStringLiteral("Compliance with schema failed:")};
    lines += warnings_;
    for (const QString& line : lines) {
        auto* label = new QLabel(line, panel);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    }
    panel->adjustSize();
    // The icon's top right corner, (width, 0), goes through global coordinates because the panel
    // is placed in the window's own system.
    panel->move(host->mapFromGlobal(mapToGlobal(QPoint(width(), 0))));
    panel->show();
    panel->raise();
    overlay_ = panel;
}

void WarningIconWithOverlay::removeOverlay()
{
    if (overlay_) {
        // Hiding takes effect at once, while deletion waits for the event loop; clearing the
        // pointer now lets showOverlay() build a new panel before that.
        overlay_->hide();
        overlay_->deleteLater();
        overlay_ = nullptr;
    }
}

void WarningIconWithOverlay::enterEvent(QEnterEvent* event)
{
    showOverlay();
    QToolButton::enterEvent(event);
}

void WarningIconWithOverlay::leaveEvent(QEvent* event)
{
    removeOverlay();
    QToolButton::leaveEvent(event);
}

void WarningIconWithOverlay::hideEvent(QHideEvent* event)
{
    removeOverlay();
    QToolButton::hideEvent(event);
}

}  // namespace sondrix::ui::browserlist
