#include "ui/signin/launch_screen.h"

#include <stdexcept>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/app_logger.h"
#include "core/folders.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "core/uncaught_errors.h"

namespace sondrix::ui {

LaunchScreen::LaunchScreen(core::ConnCheck* connectivity, QWidget* parent)
    : QWidget(parent), connectivity_(connectivity ? connectivity : &core::connCheck())
{
    setObjectName(QStringLiteral("LaunchScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);  // busy indicator
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    retry_ = new QPushButton(QStringLiteral("Retry"), this);
    layout->addWidget(retry_, 0, Qt::AlignCenter);
    layout->addStretch();
    connect(retry_, &QPushButton::clicked, this, [this] { core::detach(initialize()); });
    showRunning();
    QTimer::singleShot(0, this, [this] { core::detach(initialize()); });
}

QString LaunchScreen::statusText() const
{
    return status_->text();
}

void LaunchScreen::showRunning()
{
    status_->setText(initializingText());
    progress_->show();
    retry_->hide();
}

void LaunchScreen::showError(const QString& message)
{
    status_->setText(message);
    progress_->hide();
    retry_->show();
}

QCoro::Task<> LaunchScreen::initialize()
{
    if (running_) {
        co_return;
    }
    running_ = true;
    showRunning();
    QPointer<LaunchScreen> self(this);
    QString route;
    QString failure;
    try {
        co_await core::SettingsManager::init();
        co_await core::StorageService::instance().initialize(core::getNoSqlDir());
        if (!self) {
            co_return;
        }
        co_await connectivity_->checkConnectionPlus();
        if (!self) {
            co_return;
        }
        if (connectivity_->status != core::ConnectionStatus::connected) {
            throw std::runtime_error("No internet connection");
        }
        if (!core::SettingsManager::getServerName()) {
            core::logger().warning(QStringLiteral("No server provider selected, redirecting to server selection page"));
            core::SettingsManager::removeServerInfo();
            route = QStringLiteral("/server_selection");
        } else {
            // Nobody is signed in until the token store and the server's user check exist.
            route = QStringLiteral("/login");
        }
    } catch (const core::StorageInitException&) {
        core::logger().error(QStringLiteral("Error while initializing Sondrix: "), core::currentExceptionText());
        failure = QStringLiteral("The user preferences database could not be opened.");
    } catch (...) {
        core::logger().error(QStringLiteral("Error while initializing Sondrix: "), core::currentExceptionText());
        failure = QStringLiteral("Something went wrong while initializing Sondrix.");
    }
    if (!self) {
        co_return;
    }
    running_ = false;
    if (!failure.isEmpty()) {
        showError(failure);
        co_return;
    }
    if (core::RouteNavigator* navigator = core::navigatorKey().currentState()) {
        navigator->pushReplacementNamed(route);  // destroys this screen
    }
}

}  // namespace sondrix::ui
