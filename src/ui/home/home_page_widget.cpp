/*
 * Builds the signed-in user's pages and keeps them in step with the role the server reports. The
 * role picks page ids, `pages_` supplies their cached views, and the selector shows them; a timer
 * tick repeats that path after fetching the user. Key shortcuts become intents that are signalled
 * first and then offered upwards from the focused widget, while an application-wide event filter
 * lets controls keep their own arrow keys.
 */
#include "ui/home/home_page_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/home/page_selector_widget.h"

namespace sondrix::ui {

namespace {

std::vector<Page> pageList(SondrixPages& pages, std::optional<rest::Role> role)
{
    std::vector<Page> out;
    for (PageId id : pagesForRole(role)) {
        out.push_back(pages.page(id));
    }
    return out;
}

}  // namespace

HomePageWidget::HomePageWidget(const AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services), openedDatasets_(services.openedDatasets), pages_(services)
{
    setObjectName(QStringLiteral("HomePageWidget"));
    const auto& user = services_.server().signedInUser();
    role_ = user ? (*user)->role : std::nullopt;

    logOut_ = new QToolButton;
    logOut_->setObjectName(QStringLiteral("logOutButton"));
    logOut_->setToolTip(QStringLiteral("Log out"));
    logOut_->setAutoRaise(true);
    logOut_->setIconSize(QSize(18, 18));
    logOut_->setIcon(icons::IconProvider::named(QStringLiteral("logout")));
    client::ApiClient* api = services_.api;
    // Captures the client rather than this page, so the detached log-out does not reach back into
    // a page that may be gone by then.
    connect(logOut_, &QToolButton::clicked, this, [api] { core::detach(api->logOut()); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    selector_ = new PageSelectorWidget(services_, pageList(pages_, role_), {logOut_}, this);
    layout->addWidget(selector_);

    const std::pair<QKeySequence, HomeIntent> shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_W), HomeIntent::CloseTabIntent},
        {QKeySequence(Qt::CTRL | Qt::Key_G), HomeIntent::GalleryViewIntent},
        {QKeySequence(Qt::Key_Down), HomeIntent::SwitchToOlderDatasetIntent},
        {QKeySequence(Qt::Key_Up), HomeIntent::SwitchToNewerDatasetIntent},
        {QKeySequence(Qt::Key_Right), HomeIntent::NextFileIntent},
        {QKeySequence(Qt::Key_Left), HomeIntent::PreviousFile},
    };
    for (const auto& [keys, intent] : shortcuts) {
        auto* shortcut = new QShortcut(keys, this);
        // Fires while focus is on this page or inside it, so other windows keep these keys.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, intent = intent] {
            emit intentRaised(intent);
            dispatchIntent(QApplication::focusWidget(), intent);
        });
    }

    // A shortcut fires before the focused widget sees the key unless the widget claims it first.
    qApp->installEventFilter(this);

    timer_.setInterval(refreshIntervalMs);
    connect(&timer_, &core::DelayTimer::timeout, this, [this] { core::detach(updateUserData()); });
    timer_.start();
}

bool HomePageWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        auto* focus = static_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys can carry the keypad flag, so it is masked out; Ctrl+Down still fails the
        // test. Accepting the override makes Qt deliver a normal key press: Down in a control that
        // uses it moves there instead of raising SwitchToOlderDatasetIntent.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isAncestorOf(focus) &&
            focusKeepsArrowKey(focus, key->key())) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HomePageWidget::setPages(std::optional<rest::Role> role)
{
    role_ = role;
    selector_->setPages(pageList(pages_, role_));
}

QCoro::Task<> HomePageWidget::updateUserData()
{
    client::ApiClient& api = services_.server();
    if (!api.tokens().hasAccessToken()) {
        co_return;
    }
    // The page can be destroyed while the request is in flight, so its members are touched after
    // the wait only if this pointer still holds.
    QPointer<HomePageWidget> self(this);
    const rest::UserReadV3 user = co_await api.getUserMe();
    if (self) {
        setPages(user->role);
    }
}

}  // namespace sondrix::ui
