#pragma once
// One single-sign-on button of the login page: discovers its provider once, then a press runs a sign-in
// through the system browser and, with an access token, takes the tokens, the signed-in user and the user's
// preferences and goes to "/homepage". While its sign-in runs the button is disabled, a busy indicator
// shows, and "Cancel" gives up the wait for the browser (the user may have closed it).
// THREADING: main thread only (a widget; the sign-in is a coroutine on the main thread).
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "client/oidc/auth_code_flow.h"
#include "client/oidc_client.h"
#include "client/server_info.h"
#include "ui/widgets/app_services.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace sondrix::ui {

class SsoLoginWidget : public QWidget {
    Q_OBJECT
public:
    // Signs in through the API client of `services`.
    SsoLoginWidget(const AppServices& services, client::OpenIdConfig provider, QWidget* parent = nullptr);

    enum class Phase { loading, failed, ready };
    Phase phase() const { return phase_; }
    QPushButton* button() const { return button_; }
    QString errorText() const;
    const client::OpenIdConfig& provider() const { return provider_; }

    // One sign-in with the discovered client; yields the provider's token response (an empty object when
    // it was cancelled, or when this button's sign-in runs already).
    QCoro::Task<rest::Json> authenticate();
    bool isSigningIn() const { return flow_ != nullptr; }
    QWidget* busyIndicator() const { return busy_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void setSigningIn(bool on);

    AppServices services_;

    QCoro::Task<> makeClient();

    client::OpenIdConfig provider_;
    std::optional<client::OidcClient> client_;
    Phase phase_ = Phase::loading;
    QStackedWidget* stack_;
    QLabel* error_;
    QPushButton* button_;
    QWidget* busy_;
    QPushButton* cancel_;
    QPointer<client::oidc::FlowCancel> flow_;
};

}  // namespace sondrix::ui
