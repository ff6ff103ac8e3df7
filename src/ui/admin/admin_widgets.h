#pragma once
// The parts every administration page and dialog shares: fixed-width table rows, the UTC time text, the
// transient message at the bottom of a window, the asynchronous yes/no question, the one place that
// decides how an action's icon is drawn, and the view that follows one load.
// THREADING: main thread only (widgets).
#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QLayout>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "rest/model/enums.h"
#include "rest/utc_date_time.h"
#include "ui/widgets/app_services.h"
#include "ui/widgets/flow_layout.h"

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace sondrix::ui::admin {

// "yyyy-MM-dd HH:mm:ss" of the instant in UTC, whatever the local zone.
QString formatUtc(const rest::UtcDateTime& time);
QString boolText(bool value);

// The role of the signed-in user, none before a sign-in.
std::optional<rest::Role> signedInRole(const AppServices& services);
bool isAdminOrSuperuser(std::optional<rest::Role> role);

// The actions that carry an icon. Until a bundled icon set is in use each is drawn as a short text.
enum class AdminIcon { refresh, add, remove, search, info, visibility, visibilityOff };
// The icon's name in the bundled icon set.
QString adminIconName(AdminIcon icon);
void setAdminIcon(QAbstractButton* button, AdminIcon icon);
// A label showing the icon alone, in the theme's icon colour.
QWidget* adminIconLabel(AdminIcon icon, QWidget* parent);

// One row of a fixed-width table: a card whose cells line up with the header built from the same widths.
class TableRow : public QFrame {
    Q_OBJECT
public:
    TableRow(const QStringList& cells, const std::vector<int>& widths, bool header, QWidget* parent = nullptr);
    QStringList cells() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<QLabel*> labels_;
    bool header_;
};

// The list area of a page: a busy indicator while loading, an error text, or the rows.
class LoadView : public QWidget {
    Q_OBJECT
public:
    explicit LoadView(QWidget* parent = nullptr);
    void showBusy();
    void showError(const QString& text);
    // Replaces the rows; the view takes them over.
    void showRows(const QList<QWidget*>& rows);
    QString errorText() const;
    bool isBusy() const;
    QList<TableRow*> rows() const;

private:
    QStackedWidget* stack_;
    QLabel* error_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
};

// A message at the bottom of `anchor`'s window for a few seconds; without an anchor, of the application's
// root view. The label is named "snackBar".
void showSnackBar(QWidget* anchor, const QString& text);

namespace detail {
// Outlives the question's dialog inside the waiting coroutine, so a dialog destroyed unanswered answers no.
class ConfirmAnswer : public QObject {
    Q_OBJECT
signals:
    void answered(bool yes);
};
}  // namespace detail

// Asks in a modal dialog over `parent`; true only for the `yes` button (dismissing answers no). The dialog
// is named "confirmDialog", its buttons carry their texts.
QCoro::Task<bool> askConfirmation(QWidget* parent, QString title, QString text, QString yesText);

// Removes every item of the layout and deletes its widgets (later, so a caller inside one survives).
void clearLayout(QLayout* layout);

}  // namespace sondrix::ui::admin
