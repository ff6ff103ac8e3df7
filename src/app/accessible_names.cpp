#include "app/accessible_names.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QToolButton>

namespace sondrix::app {

namespace {

// Marks a button whose name this filter set, so a later tooltip replaces it and a screen's own name does not.
constexpr const char* kNamedFromToolTip = "sondrixNamedFromToolTip";

QString plainToolTip(const QString& toolTip)
{
    const QString plain =
        Qt::mightBeRichText(toolTip) ? QTextDocumentFragment::fromHtml(toolTip).toPlainText() : toolTip;
    return plain.simplified();
}

// Qt's own icon-only buttons inside its widgets, which come without tooltip or name.
QString innerButtonName(const QAbstractButton& button)
{
    const QString name = button.objectName();
    if (name == QLatin1String("qt_calendar_prevmonth")) {
        return QStringLiteral("Previous month");
    }
    if (name == QLatin1String("qt_calendar_nextmonth")) {
        return QStringLiteral("Next month");
    }
    // A line edit's icons: its clear button, or an icon that marks what the field is for (a search glass),
    // named after the field.
    const auto* edit = qobject_cast<const QLineEdit*>(button.parentWidget());
    const auto* tool = qobject_cast<const QToolButton*>(&button);
    if (edit && tool && button.inherits("QLineEditIconButton")) {
        if (tool->defaultAction() && tool->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction")) {
            return QStringLiteral("Clear");
        }
        return edit->accessibleName().isEmpty() ? edit->placeholderText().simplified() : edit->accessibleName();
    }
    return {};
}

class ToolTipNames : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::ToolTipChange || type == QEvent::Polish) {
            if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
                nameFromToolTip(*button);
            }
        }
        return false;
    }
};

}  // namespace

void nameFromToolTip(QAbstractButton& button)
{
    const bool ours = button.property(kNamedFromToolTip).toBool();
    if (!ours && (!button.accessibleName().isEmpty() || !button.text().trimmed().isEmpty())) {
        return;
    }
    const QString toolTip = plainToolTip(button.toolTip());
    const QString name = toolTip.isEmpty() ? innerButtonName(button) : toolTip;
    if (name.isEmpty() && !ours) {
        return;
    }
    button.setAccessibleName(name);
    button.setAccessibleDescription(toolTip);
    button.setProperty(kNamedFromToolTip, !name.isEmpty());
}

void nameIconButtonsFromToolTips(QApplication& application)
{
    static QPointer<ToolTipNames> installed;
    if (installed) {
        return;
    }
    installed = new ToolTipNames(&application);
    application.installEventFilter(installed);
}

}  // namespace sondrix::app
