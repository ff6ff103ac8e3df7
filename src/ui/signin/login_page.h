#pragma once
// The page of "/login": the current server with its "(change)" link, one single-sign-on button per listed
// provider, and the user name and password form when the server allows it.
// THREADING: main thread only (a widget; the sign-in is a coroutine on the main thread).
#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include "ui/widgets/app_services.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace sondrix::client {
struct ServerConfig;
}

namespace sondrix::ui {

class SsoLoginWidget;

class LoginPage : public QWidget {
    Q_OBJECT
public:
    // Signs in through the API client of `services`.
    explicit LoginPage(const AppServices& services, QWidget* parent = nullptr);

    // Null where the server offers no credential form.
    QLineEdit* usernameField() const { return username_; }
    QLineEdit* passwordField() const { return password_; }
    QCheckBox* rememberMeBox() const { return remember_; }
    QPushButton* signInButton() const { return signIn_; }
    QLabel* serverLine() const { return serverLine_; }
    const QList<SsoLoginWidget*>& ssoButtons() const { return sso_; }
    // The divider captions shown, in order.
    QStringList captions() const;
    // "Required field" under the user name / password, or empty.
    QString usernameError() const;
    QString passwordError() const;

    // Validates, then signs in with the typed user name and password. While that sign-in runs, the form
    // is disabled, the busy indicator shows, and further submits do nothing.
    QCoro::Task<> onFormSubmit();
    bool isSigningIn() const { return signingIn_; }
    QProgressBar* busyIndicator() const { return busy_; }

private:
    void addServerLine(QVBoxLayout* form);
    void addSsoButtons(QVBoxLayout* form, const client::ServerConfig& server);
    void addCredentialForm(QVBoxLayout* form);
    void addPasswordField(QVBoxLayout* form);
    bool validate();

    AppServices services_;
    void setSigningIn(bool on);

    QLineEdit* username_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* usernameError_ = nullptr;
    QLabel* passwordError_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QPushButton* signIn_ = nullptr;
    QProgressBar* busy_ = nullptr;
    bool signingIn_ = false;
    QLabel* serverLine_ = nullptr;
    QList<QLabel*> captions_;
    QList<SsoLoginWidget*> sso_;
};

}  // namespace sondrix::ui
