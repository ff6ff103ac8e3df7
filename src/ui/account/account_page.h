#pragma once
// The home page's "Your account": the signed-in user's account card (name, user ID, role, enabled, e-mail
// with its change, how the user signed in, the password change) above the card of API tokens.
// THREADING: main thread only (widgets).
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "rest/model/user.h"
#include "ui/widgets/app_services.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace sondrix::ui {

// The e-mail as text with an edit button; once editing, a field on the same text.
class EmailField : public QWidget {
    Q_OBJECT
public:
    explicit EmailField(QLineEdit* controller, QWidget* parent = nullptr);
    void onEditPressed();
    bool editing() const { return editing_; }

private:
    QLineEdit* controller_;
    QLabel* shown_ = nullptr;
    QWidget* display_ = nullptr;
    bool editing_ = false;
};

class AccountInfo : public QWidget {
    Q_OBJECT
public:
    AccountInfo(const AppServices& services, rest::UserReadV3 user, std::function<void()> update,
                std::function<void()> refresh, QWidget* parent = nullptr);

    QPushButton* updateButton() const { return update_; }
    QPushButton* changePasswordButton() const { return changePassword_; }
    QLineEdit* emailText() const { return email_; }

    QCoro::Task<> onUpdateInfoClicked();

private:
    void addEmailRows(QVBoxLayout* rows, QFrame* account, bool sso);
    void addSecurityRows(QVBoxLayout* rows, QFrame* account, bool sso);
    void onInfoChange();

    AppServices services_;
    rest::UserReadV3 user_;
    std::function<void()> updateCallback_;
    std::function<void()> refreshCallback_;
    QLineEdit* email_ = nullptr;  // the text of the e-mail, shared with EmailField
    QPushButton* update_ = nullptr;
    QPushButton* changePassword_ = nullptr;
    bool changed_ = false;
};

class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    ChangePasswordDialog(const AppServices& services, rest::UserReadV3 user, QWidget* parent = nullptr);

    QLineEdit* field(int index) const { return fields_[index]; }
    QLabel* error(int index) const { return errors_[index]; }
    // Validates, then changes the password; on failure a notice shows and the dialog stays.
    QCoro::Task<> submit();

private:
    bool validate();

    AppServices services_;
    rest::UserReadV3 user_;
    QLineEdit* fields_[3] = {};
    QLabel* errors_[3] = {};
};

class UserAccountPage : public QWidget {
    Q_OBJECT
public:
    // Shows the user signed in through the API client of `services`.
    explicit UserAccountPage(const AppServices& services, QWidget* parent = nullptr);

    AccountInfo* card() const { return card_; }
    QCoro::Task<> refreshUserInfo();
    void updateUserInfo();

signals:
    void userShown();

private:
    QCoro::Task<> fetchUser();

    QStackedLayout* stack_ = nullptr;
    QWidget* progress_ = nullptr;
    AppServices services_;
    QPointer<QWidget> content_;
    QPointer<AccountInfo> card_;
    int generation_ = 0;
};

}  // namespace sondrix::ui
