#pragma once
// The superusers' page of log deposits: the first 50 the server returns for a user name (all users when the
// field is empty), newest as the server orders them; a row with a download address opens it in the browser.
// THREADING: main thread only (widgets).
#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "rest/model/all_models.h"
#include "ui/widgets/app_services.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;

namespace sondrix::ui {

namespace logs {

// The four texts of one row and the address a tap opens, if any.
struct DepositRow {
    QString leading;
    QString title;
    QString subtitle;
    QString trailing;
    std::optional<QString> url;
};

DepositRow depositRow(const rest::UserLogRead& deposit);

// GET "/api/v2/logs/" with "username" as typed (also when empty); a reply without body is an empty list.
QCoro::Task<std::vector<rest::UserLogRead>> fetchData(AppServices services, QString username);

// Opens the address in the system browser (http and https only); throws "Could not launch <address>".
QCoro::Task<> launchUrl(QString address);

}  // namespace logs

class LogsWidget : public QWidget {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<std::vector<rest::UserLogRead>>(QString username)>;
    // The deposits on the server of `services`.
    explicit LogsWidget(const AppServices& services, QWidget* parent = nullptr);
    LogsWidget(Fetch fetch, QWidget* parent);

    QLineEdit* usernameField() const { return username_; }
    QListWidget* list() const { return list_; }
    // The text shown instead of the list (error or "No data available"); empty while loading or listing.
    QString statusText() const;

    // Fetches again with the field's current text.
    QCoro::Task<> reload();
    // What a tap on row `index` does.
    void activateRow(int index);

signals:
    void loaded();

private:
    Fetch fetch_;
    QLineEdit* username_;
    QStackedWidget* stack_;
    QLabel* status_;
    QListWidget* list_;
    std::vector<std::optional<QString>> urls_;
    int generation_ = 0;
};

}  // namespace sondrix::ui
