/*
 * Runs the server choice as a chain: fetch() fills servers_, typing narrows it into shown_ and
 * sets next_, a clicked suggestion sets next_ directly, and onSubmit() saves next_ and points the
 * client at it. The pages of body_ are addressed by index, so the order they are added in matters:
 * 0 loading, 1 message, 2 form. Both coroutines can outlive the widget, so each holds a QPointer
 * to it and checks that after its await before touching a member.
 */
#include "ui/signin/server_selection_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/uncaught_errors.h"
#include "ui/signin/centred_scroll.h"
#include "ui/widgets/theme_roles.h"
#include "ui/windowbar/window_bar.h"

namespace sondrix::ui {

std::vector<client::ServerConfig> serverSuggestions(const std::vector<client::ServerConfig>& servers,
                                                    const QString& text)
{
    const QString needle = text.trimmed().toLower();
    std::vector<client::ServerConfig> out;
    // The length is taken after trimming: " Pro " counts as three characters and searches for
    // "pro", while "pr " counts as two and finds nothing.
    if (needle.size() < 3) {
        return out;
    }
    for (const auto& server : servers) {
        if (!server.is_development && server.name.toLower().contains(needle)) {
            out.push_back(server);
        }
    }
    return out;
}

// The text is not trimmed here, unlike in serverSuggestions(): for a server "Alpha", "alpha"
// matches but "alpha " only brings up the suggestion. A development server, or one with a
// two-letter name, is never suggested and can be reached only through this match.
std::optional<client::ServerConfig> exactServerMatch(const std::vector<client::ServerConfig>& servers,
                                                     const QString& text)
{
    const QString wanted = text.toLower();
    for (const auto& server : servers) {
        if (server.name.toLower() == wanted) {
            return server;
        }
    }
    return std::nullopt;
}

namespace {

// The busy page shown while the server list loads.
QWidget* loadingPage()
{
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar;
    // A range of 0 to 0 makes the bar indeterminate, as the length of the fetch is unknown.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(200);
    loadingLayout->addStretch();
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    return loading;
}

}  // namespace

ServerSelectionWidget::ServerSelectionWidget(const AppServices& services, QWidget* parent, ServerListSource source)
    : QWidget(parent), services_(services), source_(std::move(source))
{
    setObjectName(QStringLiteral("ServerSelectionWidget"));
    // An empty std::function throws when called, so the default is put in place before fetch() can
    // run.
    if (!source_) {
        source_ = [] { return client::ServerInfoMgr::getConfigs(); };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildWindowTitleBar(services_, this));
    body_ = new QStackedWidget(this);
    layout->addWidget(body_, 1);

    body_->addWidget(loadingPage());

    message_ = new QLabel;
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    body_->addWidget(message_);

    // buildForm() assigns field_, suggestions_ and connect_, so it has to run before the
    // connections below use them.
    body_->addWidget(centredInScroll(buildForm()));

    // textEdited reports the user's typing but not setText(); chooseSuggestion() depends on that.
    connect(field_, &QLineEdit::textEdited, this, &ServerSelectionWidget::onTextChanged);
    connect(suggestions_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { chooseSuggestion(suggestions_->row(item)); });
    connect(connect_, &QPushButton::clicked, this, [this] { core::detach(onSubmit()); });

    // The zero timer starts the fetch from the event loop, after construction has finished. With
    // `this` as its context it is dropped if the widget goes first.
    QTimer::singleShot(0, this, [this] { core::detach(fetch()); });
}

QWidget* ServerSelectionWidget::buildForm()
{
    auto* form = new QWidget;
    form->setMaximumWidth(550);
    auto* formLayout = new QVBoxLayout(form);
    auto* heading = new QLabel(QStringLiteral("Welcome to Sondrix."));
    setTextRole(heading, TextRole::display);
    formLayout->addWidget(heading);
    formLayout->addWidget(new QLabel(QStringLiteral("First, let us know to which server you would like to connect:")));
    field_ = new QLineEdit;
    field_->setPlaceholderText(QStringLiteral("Enter server name"));
    formLayout->addWidget(field_);
    suggestions_ = new QListWidget;
    suggestions_->setMaximumSize(518, 200);
    suggestions_->hide();
    formLayout->addWidget(suggestions_, 0, Qt::AlignLeft);
    connect_ = new QPushButton(QStringLiteral("Connect to this server"));
    connect_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    formLayout->addWidget(connect_);
    saveError_ = new QLabel;
    saveError_->setObjectName(QStringLiteral("saveError"));
    saveError_->setTextFormat(Qt::PlainText);
    saveError_->setWordWrap(true);
    saveError_->setStyleSheet(colorRule(ColorRole::error));
    saveError_->hide();
    formLayout->addWidget(saveError_);
    formLayout->addStretch();
    return form;
}

QString ServerSelectionWidget::saveErrorText() const
{
    // isHidden() reads the label's own hidden flag, so the text is also reported while the window
    // itself is not on screen.
    return saveError_->isHidden() ? QString() : saveError_->text();
}

QString ServerSelectionWidget::bodyText() const
{
    return phase_ == Phase::failed ? message_->text() : QString();
}

QCoro::Task<> ServerSelectionWidget::fetch()
{
    QPointer<ServerSelectionWidget> self(this);
    std::vector<client::ServerConfig> servers;
    try {
        servers = co_await source_();
    } catch (...) {
        // Logged before the widget check, so a failed fetch is recorded even when the page is
        // gone.
        core::logger().error(QStringLiteral("Error while fetching server addresses: ") + core::currentExceptionText() +
                                 QStringLiteral("\n"),
                             std::nullopt, core::StackTrace::capture());
        if (self) {
            phase_ = Phase::failed;
            message_->setText(QStringLiteral("Error while fetching server addresses"));
            body_->setCurrentIndex(1);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The list is in place before the form page appears, so the first keystroke already searches
    // it.
    servers_ = std::move(servers);
    phase_ = Phase::ready;
    body_->setCurrentIndex(2);
}

void ServerSelectionWidget::onTextChanged(const QString& text)
{
    // Row i of the list widget stands for shown_[i], so both are rebuilt together on each edit.
    shown_ = serverSuggestions(servers_, text);
    suggestions_->clear();
    for (const auto& server : shown_) {
        suggestions_->addItem(server.name);
    }
    suggestions_->setVisible(!shown_.empty());
    // Recomputed on each edit: going from "alpha" to "alph" clears the selection, and Connect does
    // nothing until a name is complete or a suggestion is clicked.
    next_ = exactServerMatch(servers_, text);
}

void ServerSelectionWidget::chooseSuggestion(int row)
{
    if (row < 0 || row >= static_cast<int>(shown_.size())) {
        return;
    }
    // Taken by row, not by name, so of two servers with the same name the clicked one is chosen.
    // The setText() below does not emit textEdited, so onTextChanged() cannot replace it with the
    // first match.
    next_ = shown_[static_cast<size_t>(row)];
    field_->setText(next_->name);
    suggestions_->hide();
}

QCoro::Task<> ServerSelectionWidget::onSubmit()
{
    if (!next_) {
        co_return;
    }
    // A copy, because typing during the save can change next_ and the widget may be destroyed.
    const client::ServerConfig chosen = *next_;
    QPointer<ServerSelectionWidget> self(this);
    client::ApiClient& api = services_.server();
    QString failure;
    try {
        co_await core::SettingsManager::setServerName(chosen.name);
    } catch (...) {
        failure = core::currentExceptionText();
    }
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        // Without the stored choice the next start would ask again: say so rather than go on silently.
        core::logger().error(QStringLiteral("Could not save the server choice: ") + failure, std::nullopt,
                             core::StackTrace::capture());
        saveError_->setText(QStringLiteral("The server choice could not be saved: ") + failure);
        saveError_->show();
        // Returning here leaves the API client and the current server as they were. next_ stays
        // set, so another press tries the save again.
        co_return;
    }
    saveError_->hide();
    // The address and the current server change before the navigation, so the page built for the
    // route finds the new server.
    api.updateCorvaneUrl(chosen.corvane_url);
    client::currentServer() = chosen;
    if (core::RouteNavigator* navigator = core::navigatorKey().currentState()) {
        navigator->pushReplacementNamed(QStringLiteral("/login"));
    }
}

}  // namespace sondrix::ui
