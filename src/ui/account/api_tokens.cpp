/*
 * Lists the user's API tokens and lets them be created and deleted. The server's list is the
 * reference: a successful create or delete is followed by a new fetch, which replaces tokens_ and
 * rebuilds the rows in one go, so the row numbers held by the delete buttons match the vector.
 * Creating a token asks for a name, sends it, and then shows the returned token in a dialog. The
 * coroutines test a QPointer after awaiting, because the widget can be deleted in the meantime.
 */
#include "ui/account/api_tokens.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "client/app_exception.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/widgets/theme_roles.h"
#include "ui/widgets/transient_notice.h"

namespace sondrix::ui {

namespace {

// Token names are free text; forcing plain text shows any markup in them literally.
QLabel* plain(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Makes a message callback that may outlive `anchor`: once the widget is gone, messages are
// dropped.
std::function<void(const QString&)> noticeOver(QWidget* anchor)
{
    QPointer<QWidget> target(anchor);
    return [target](const QString& message) {
        if (target) {
            showTransientNotice(target, message);
        }
    };
}

// Asks for the name of a new token over `parent`; nothing when cancelled or gone meanwhile.
QCoro::Task<std::optional<QString>> askTokenName(QWidget* parent)
{
    // Not deleted on close: the answer is read after the dialog finished, and the coroutine resumes
    // through a queued call, after a deletion on close would already have run.
    QPointer<QInputDialog> ask = new QInputDialog(parent);
    ask->setObjectName(QStringLiteral("tokenNameDialog"));
    ask->setWindowTitle(QStringLiteral("Enter API Token Name"));
    ask->setLabelText(QString());
    ask->setTextEchoMode(QLineEdit::Normal);
    ask->setOkButtonText(QStringLiteral("OK"));
    ask->setCancelButtonText(QStringLiteral("Cancel"));
    // QInputDialog offers no access to its line edit, so the field is looked up among its children
    // to set the placeholder.
    if (auto* field = ask->findChild<QLineEdit*>()) {
        field->setPlaceholderText(QStringLiteral("Token Name"));
    }
    ask->open();
    const int result = co_await qCoro(ask.data(), &QDialog::finished);
    // The dialog is a child of `parent` and is deleted with it, so it has to be tested before its
    // text is read.
    if (!ask) {
        co_return std::nullopt;
    }
    const QString typed = ask->textValue();
    // Nothing else frees the dialog before its parent goes, so this comes before the result is
    // looked at and covers Cancel as well as OK.
    ask->deleteLater();
    // Cancel gives nullopt, while OK on an empty field gives an empty string; onNewToken() stops
    // on both.
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return typed;
}

}  // namespace

// Returns a heading with a line below it and, if `trailing` is not null, that widget at the right
// end. The box becomes the parent of `trailing`, so callers may create it without one.
QWidget* buildTitleRow(const QString& title, QWidget* trailing, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addSpacing(15);
    auto* row = new QHBoxLayout;
    QLabel* heading = plain(title, box);
    setTextRole(heading, TextRole::hero);
    row->addWidget(heading);
    row->addStretch(1);
    if (trailing) {
        trailing->setParent(box);
        row->addWidget(trailing);
    }
    column->addLayout(row);
    auto* line = new QFrame(box);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    return box;
}

// toUtc() changes only the flag and not the instant, so the text ends in "Z", as in "2021-03-04
// 08:30:00.000Z". A token without a validation time shows "-".
QString lastUsedText(const std::optional<rest::UtcDateTime>& lastValidated)
{
    return lastValidated ? lastValidated->toUtc().toText() : QStringLiteral("-");
}

APITokenListWidget::APITokenListWidget(const AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("APITokenListWidget"));
    auto* column = new QVBoxLayout(this);
    auto* add = new QToolButton;
    add->setObjectName(QStringLiteral("createToken"));
    add->setIcon(icons::IconProvider::named(QStringLiteral("add")));
    add->setToolTip(QStringLiteral("Create New Token"));
    connect(add, &QToolButton::clicked, this, [this] { core::detach(onNewToken()); });
    column->addWidget(buildTitleRow(QStringLiteral("API Tokens"), add, this));

    // The header is a grid of its own so that it stays in place while the rows scroll. Its 3:2
    // column stretch is repeated for rows_ below; change both together to keep the columns roughly
    // aligned.
    auto* header = new QGridLayout;
    header->addWidget(plain(QStringLiteral("Name"), this), 0, 0);
    header->addWidget(plain(QStringLiteral("Last used"), this), 0, 1);
    header->setColumnStretch(0, 3);
    header->setColumnStretch(1, 2);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    rowsBox_ = new QWidget(scroll);
    auto* rowsColumn = new QVBoxLayout(rowsBox_);
    rows_ = new QGridLayout;
    rows_->setColumnStretch(0, 3);
    rows_->setColumnStretch(1, 2);
    rowsColumn->addLayout(rows_);
    // Takes up the spare height, so a short list stays at the top.
    rowsColumn->addStretch(1);
    scroll->setWidget(rowsBox_);
    column->addWidget(scroll, 1);

    // Loading starts with construction; the list is empty until the reply is in.
    core::detach(fetchTokens());
}

QCoro::Task<> APITokenListWidget::fetchTokens()
{
    QPointer<APITokenListWidget> self(this);
    // A failed fetch leaves the list as it was; the error goes to the handler of uncaught errors.
    std::vector<rest::APITokenRead> fetched = co_await services_.server().getApiKeys();
    if (!self) {
        co_return;
    }
    // tokens_ and the rows are replaced without an await in between, so no click can meet buttons
    // that belong to an older list.
    tokens_ = std::move(fetched);
    showTokens();
    emit tokensChanged();
}

void APITokenListWidget::showTokens()
{
    // Taking index 0 until it yields null empties the grid. A layout item does not own its widget,
    // so the two are deleted separately.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        const int row = static_cast<int>(i);
        rows_->addWidget(plain(tokens_[i]->name, rowsBox_), row, 0);
        QLabel* used = plain(lastUsedText(tokens_[i]->lastValidated), rowsBox_);
        setTextRole(used, TextRole::caption);
        used->setForegroundRole(QPalette::PlaceholderText);
        rows_->addWidget(used, row, 1);
        auto* remove = new QToolButton(rowsBox_);
        remove->setObjectName(QStringLiteral("deleteToken"));
        remove->setIcon(icons::IconProvider::named(QStringLiteral("close")));
        remove->setToolTip(QStringLiteral("Delete"));
        // `i` is captured by value as the position in tokens_; it stays right because the rows are
        // rebuilt whenever the vector is replaced.
        connect(remove, &QToolButton::clicked, this, [this, i] { core::detach(deleteToken(i)); });
        rows_->addWidget(remove, row, 2);
    }
}

QCoro::Task<> APITokenListWidget::deleteToken(std::size_t index)
{
    // With three tokens, 0 to 2 are accepted and 3 returns without a request.
    if (index >= tokens_.size()) {
        co_return;
    }
    QPointer<APITokenListWidget> self(this);
    // Copied before the await, since a fetch finishing meanwhile may replace tokens_ and move
    // another token to this index.
    const QString uid = tokens_[index]->uid;
    // Arguments made before the await: GCC 12 can destroy temporaries of a co_await expression twice.
    client::ApiAction action = [api = services_.api, uid]() -> QCoro::Task<> { co_await api->deleteApiKey(uid); };
    const QString actionName = QStringLiteral("delete the API token");
    std::function<void(const QString&)> notify = noticeOver(this);
    const bool deleted = co_await client::runApiActionOrNotify(this, std::move(action), actionName, std::move(notify));
    // The row is not removed locally; the new fetch drops it. If the deletion did not succeed, the
    // list stays as it is.
    if (deleted && self) {
        co_await fetchTokens();
    }
}

// A name passed in `given` skips the dialog; otherwise the user is asked. An empty name creates
// nothing.
QCoro::Task<> APITokenListWidget::onNewToken(std::optional<QString> given)
{
    QPointer<APITokenListWidget> self(this);
    QString name;
    if (given) {
        name = *given;
    } else {
        const std::optional<QString> typed = co_await askTokenName(this);
        if (!typed) {
            co_return;
        }
        name = *typed;
    }
    // Also covers the widget being deleted while the name dialog was open; no member may be used
    // before this test.
    if (name.isEmpty() || !self) {
        co_return;
    }
    std::optional<rest::APITokenCreateResponse> reply;
    // `reply` is captured by reference, which works because this coroutine awaits the action and
    // so keeps its frame alive. Detaching the action would leave the reference dangling.
    client::ApiAction action = [api = services_.api, &reply, name]() -> QCoro::Task<> {
        const rest::APITokenCreate body(
            [&](rest::APITokenCreateBuilder& b) { b.set(&rest::APITokenCreateFields::name, name); });
        reply = co_await api->createApiKey(body);
    };
    const QString actionName = QStringLiteral("create the API token");
    std::function<void(const QString&)> notify = noticeOver(this);
    const bool created = co_await client::runApiActionOrNotify(this, std::move(action), actionName, std::move(notify));
    if (!created || !self) {
        co_return;
    }
    // Detached so that the token dialog neither waits for the list nor is lost when the fetch
    // fails: an exception from an awaited fetch would leave before the token is shown.
    core::detach(fetchTokens());
    if (!reply) {
        co_return;
    }
    // Held only here and by the dialog; never stored or logged.
    const QString shown = (*reply)->apiToken + QStringLiteral("@") + client::ApiClient::httpAuth().options().baseUrl;
    // The text is the token, "@" and the base URL of the API, so a token "abc" gives "abc@"
    // followed by that URL.
    showCreatedToken(shown);
}

// The dialog that shows a new token once, with a button that copies it.
void APITokenListWidget::showCreatedToken(const QString& shown)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("tokenCreatedDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Token Created"));
    auto* column = new QVBoxLayout(dialog);
    auto* row = new QHBoxLayout;
    QLabel* value = plain(QStringLiteral("API Token: ") + shown, dialog);
    value->setObjectName(QStringLiteral("tokenValue"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(value, 1);
    auto* copy = new QToolButton(dialog);
    copy->setObjectName(QStringLiteral("copyToken"));
    copy->setText(QStringLiteral("Copy"));
    copy->setToolTip(QStringLiteral("Copy to clipboard"));
    QPointer<QDialog> guard(dialog);
    // The lambda keeps its own copy of the text, as the parameter is a reference that ends with
    // this call. With the dialog as context, the connection ends when the dialog is deleted.
    connect(copy, &QToolButton::clicked, dialog, [shown, guard] {
        QApplication::clipboard()->setText(shown);
        showTransientNotice(guard, QStringLiteral("Copied to clipboard"));
    });
    row->addWidget(copy);
    column->addLayout(row);
    column->addWidget(plain(QStringLiteral("Note: This dialog is displayed only once."), dialog));
    auto* buttons = new QDialogButtonBox(dialog);
    connect(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), &QPushButton::clicked, dialog,
            &QDialog::accept);
    column->addWidget(buttons);
    created_ = dialog;
    // Returns at once; the dialog lives on the heap and deletes itself when closed.
    dialog->open();
}

}  // namespace sondrix::ui
