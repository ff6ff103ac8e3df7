/*
 * Shows log deposits as a list, filtered by a user name. reload() runs once at construction and
 * again on each press of the button: it switches to the progress page, awaits the fetch function
 * and then fills either the status label or the list. urls_ runs parallel to the list rows, so a
 * tap only passes its row index to activateRow(), which opens the address stored there. A
 * generation counter lets only the newest fetch change the widgets after its wait.
 */
#include "ui/support/logs_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeZone>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"
#include "ui/signin/url_openers.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui {

namespace logs {

namespace {

// There is no default case, so a compiler can warn when the enum grows; a value outside the cases
// gives an empty text.
QString statusName(rest::UserLogStatus status)
{
    switch (status) {
        case rest::UserLogStatus::pending:
            return QStringLiteral("pending");
        case rest::UserLogStatus::secured:
            return QStringLiteral("secured");
    }
    return QString();
}

}  // namespace

DepositRow depositRow(const rest::UserLogRead& deposit)
{
    DepositRow row;
    // Converted to UTC before formatting, because the page's heading promises UTC times.
    const QDateTime created = deposit->created.toQDateTime().toTimeZone(QTimeZone::utc());
    row.leading = created.toString(QStringLiteral("dd-MM-yyyy HH:mm:ss"));
    const rest::UserRead& user = deposit->user;
    row.title = user->firstname + u' ' + user->lastname + QStringLiteral(" (") + user->username + u')';
    // The key goes on a second line below the reason; a deposit without a reason shows the word
    // "null" there.
    row.subtitle = deposit->reason.value_or(QStringLiteral("null")) + QStringLiteral(" \n ") + deposit->key;
    row.trailing = statusName(deposit->status);
    row.url = deposit->url;
    return row;
}

QCoro::Task<std::vector<rest::UserLogRead>> fetchData(AppServices services, QString username)
{
    // Kept in a local so that it lives in the coroutine frame until the reply has arrived.
    const auto api = services.server().getLogsApi();
    auto reply = co_await api.getLogsApiV2LogsGet(username);
    if (!reply.data) {
        co_return std::vector<rest::UserLogRead>{};
    }
    co_return reply.data->items();
}

QCoro::Task<> launchUrl(QString address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || !ssoUrlOpener().openUrl(url)) {
        throw std::runtime_error((QStringLiteral("Could not launch ") + address).toStdString());
    }
    co_return;
}

}  // namespace logs

namespace {

// A release over a row that selected no text counts as a tap on the row.
class TapFilter : public QObject {
public:
    TapFilter(QObject* parent, std::function<void()> onTap) : QObject(parent), onTap_(std::move(onTap)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            // `watched` is either the row's box, where the cast gives null and the release counts,
            // or one of its labels, where a selection made by dragging must not open the address.
            auto* label = qobject_cast<QLabel*>(watched);
            if (!label || !label->hasSelectedText()) {
                onTap_();
            }
        }
        // The event is passed on, as the labels need the release to finish their own text
        // selection.
        return false;
    }

private:
    std::function<void()> onTap_;
};

QLabel* selectableLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QWidget* rowWidget(const logs::DepositRow& row, QWidget* parent, const std::function<void()>& onTap)
{
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(16);
    QLabel* leading = selectableLabel(row.leading, box);
    line->addWidget(leading);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = selectableLabel(row.title, box);
    setTextRole(title, TextRole::strong);
    QLabel* subtitle = selectableLabel(row.subtitle, box);
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    QLabel* trailing = selectableLabel(row.trailing, box);
    line->addWidget(trailing);
    // Parented to the row's box, so the filter and its callback go away with the row.
    auto* filter = new TapFilter(box, onTap);
    // Mouse events go to the label under the pointer first, so a filter on the box alone could
    // miss taps on the texts.
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(leading), static_cast<QWidget*>(title),
                       static_cast<QWidget*>(subtitle), static_cast<QWidget*>(trailing)}) {
        w->installEventFilter(filter);
    }
    if (row.url) {
        box->setCursor(Qt::PointingHandCursor);
    }
    return box;
}

}  // namespace

LogsWidget::LogsWidget(const AppServices& services, QWidget* parent)
    : LogsWidget([services](QString username) { return logs::fetchData(services, std::move(username)); }, parent)
{
}

LogsWidget::LogsWidget(Fetch fetch, QWidget* parent)
    : QWidget(parent),
      fetch_(std::move(fetch)),
      username_(new QLineEdit(this)),
      stack_(new QStackedWidget(this)),
      status_(new QLabel(stack_)),
      list_(new QListWidget(stack_))
{
    setObjectName(QStringLiteral("LogsWidget"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(200, 50, 200, 50);
    username_->setPlaceholderText(QStringLiteral("username"));
    username_->setMaximumWidth(200);
    column->addWidget(username_);
    auto* get = new QPushButton(QStringLiteral("get logs"), this);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(get);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    auto* heading = new QLabel(QStringLiteral("Utc time"), this);
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(heading);

    auto* progress = new QProgressBar(stack_);
    // Equal minimum and maximum make Qt show a busy indicator instead of a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(200);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setWordWrap(true);
    // Must be added first: reload() selects the progress page by index 0.
    stack_->addWidget(progress);
    stack_->addWidget(status_);
    stack_->addWidget(list_);
    column->addWidget(stack_, 1);

    connect(get, &QPushButton::clicked, this, [this] { core::detach(reload()); });
    core::detach(reload());
}

QString LogsWidget::statusText() const
{
    return stack_->currentWidget() == status_ ? status_->text() : QString();
}

QCoro::Task<> LogsWidget::reload()
{
    // The widget may be destroyed while the fetch is pending. After the co_await, members may be
    // reached only through `self`, and only once it has been tested.
    QPointer<LogsWidget> self(this);
    // Numbers this fetch. If press 2 is still waiting when press 3 comes, generation_ is 3 and the
    // result of 2 is dropped whenever it arrives.
    const int mine = ++generation_;
    stack_->setCurrentIndex(0);
    QString username = username_->text();
    // A copy in the coroutine frame, so the callable outlives the widget if that is destroyed
    // during the wait.
    Fetch fetch = fetch_;
    std::vector<rest::UserLogRead> deposits;
    std::optional<QString> failure;
    try {
        deposits = co_await fetch(username);
    } catch (...) {
        // Only noted here, because the check below must come before any widget is touched. The log
        // entry is written even for a fetch that was replaced.
        failure = core::currentExceptionText();
        core::logger().error(*failure + u'\n' + core::StackTrace::capture().toString());
    }
    // A later press replaced this fetch.
    if (!self || self->generation_ != mine) {
        co_return;
    }
    // The rows and urls_ are emptied together; otherwise the indexes held by new rows would point
    // at old addresses.
    self->list_->clear();
    self->urls_.clear();
    if (failure) {
        self->status_->setText(QStringLiteral("Error: ") + *failure);
        self->stack_->setCurrentWidget(self->status_);
    } else if (deposits.empty()) {
        self->status_->setText(QStringLiteral("No data available"));
        self->stack_->setCurrentWidget(self->status_);
    } else {
        LogsWidget* page = self.data();
        for (const rest::UserLogRead& d : deposits) {
            const logs::DepositRow row = logs::depositRow(d);
            // Taken before the push_back below, so the first row gets 0, the second 1.
            const int index = static_cast<int>(page->urls_.size());
            auto* item = new QListWidgetItem(page->list_);
            item->setFlags(Qt::ItemIsEnabled);
            // What assistive tools read; the row widget draws the same texts.
            item->setData(Qt::AccessibleTextRole,
                          row.leading + u'\n' + row.title + u'\n' + row.subtitle + u'\n' + row.trailing);
            // The raw pointer is enough: the row belongs to the list and the list to the page, so
            // the callback cannot outlive the page.
            QWidget* drawn = rowWidget(row, page->list_, [page, index] { page->activateRow(index); });
            // The item does not take its height from the widget set on it, so the size is handed
            // over here.
            item->setSizeHint(drawn->sizeHint());
            page->list_->setItemWidget(item, drawn);
            // Pushed even when there is no address, to keep one entry per row.
            page->urls_.push_back(row.url);
        }
        self->stack_->setCurrentWidget(self->list_);
    }
    // Sent after an error or an empty result too, but not for a replaced fetch.
    emit self->loaded();
}

void LogsWidget::activateRow(int index)
{
    // Rows without an address are tappable as well; their taps end here.
    if (index < 0 || index >= static_cast<int>(urls_.size()) || !urls_[static_cast<size_t>(index)]) {
        return;
    }
    core::detach(logs::launchUrl(*urls_[static_cast<size_t>(index)]));
}

}  // namespace sondrix::ui
