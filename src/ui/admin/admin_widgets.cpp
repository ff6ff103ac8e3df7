/*
 * Builds the common pieces of the administration pages: text and role helpers, table rows, a view
 * that switches between busy, error and rows, a temporary message bar and a confirmation dialog
 * that can be awaited. A page hands freshly made rows to LoadView, which owns them from then on
 * and discards them through clearLayout() at the next showRows(). Widgets are removed with
 * deleteLater() throughout, so they outlive the event handler that replaces them.
 */
#include "ui/admin/admin_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidgetItem>

#include "client/api_client.h"
#include "core/delay_timer.h"
#include "core/globals.h"
#include "icons/icon_provider.h"
#include "ui/widgets/click_outside.h"
#include "ui/widgets/icon_label.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui::admin {

QString formatUtc(const rest::UtcDateTime& time)
{
    // The result carries no zone mark, so the text alone does not tell the reader that it is UTC.
    return time.toUtc().toQDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<rest::Role> signedInRole(const AppServices& services)
{
    // Nobody signed in and a user without a role both give an empty result, which
    // isAdminOrSuperuser() answers with false.
    const auto& user = services.server().signedInUser();
    return user ? (*user)->role : std::nullopt;
}

bool isAdminOrSuperuser(std::optional<rest::Role> role)
{
    return role == rest::Role::admin || role == rest::Role::superuser;
}

QString adminIconName(AdminIcon icon)
{
    // There is no default case, so a compiler with switch warnings on can point out an enumerator
    // that lacks a name.
    switch (icon) {
        case AdminIcon::refresh:
            return QStringLiteral("refresh");
        case AdminIcon::add:
            return QStringLiteral("add");
        case AdminIcon::remove:
            return QStringLiteral("close");
        case AdminIcon::search:
            return QStringLiteral("search");
        case AdminIcon::info:
            return QStringLiteral("info_outline");
        case AdminIcon::visibility:
            return QStringLiteral("visibility");
        case AdminIcon::visibilityOff:
            return QStringLiteral("visibility_off");
    }
    return {};
}

void setAdminIcon(QAbstractButton* button, AdminIcon icon)
{
    button->setIcon(icons::IconProvider::named(adminIconName(icon)));
    button->setIconSize(QSize(20, 20));
}

QWidget* adminIconLabel(AdminIcon icon, QWidget* parent)
{
    return new IconLabel(adminIconName(icon), 18, parent);
}

TableRow::TableRow(const QStringList& cells, const std::vector<int>& widths, bool header, QWidget* parent)
    : QFrame(parent), header_(header)
{
    setObjectName(header ? QStringLiteral("headerRow") : QStringLiteral("tableRow"));
    if (!header) {
        setFrameShape(QFrame::StyledPanel);
        setCursor(Qt::PointingHandCursor);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, header ? 2 : 8, 12, header ? 2 : 8);
    layout->setSpacing(8);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        auto* label = new QLabel(cells[i], this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // Fixed widths make the columns of separate rows line up with the header, provided all get
        // the same list. Cells beyond the list get 100: three cells with widths {80, 120} become
        // 80, 120 and 100.
        label->setFixedWidth(i < qsizetype(widths.size()) ? widths[std::size_t(i)] : 100);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (header) {
            setTextRole(label, TextRole::strong);
        }
        layout->addWidget(label);
        labels_ << label;
    }
    layout->addStretch();
}

QStringList TableRow::cells() const
{
    QStringList out;
    for (QLabel* l : labels_) {
        out << l->text();
    }
    return out;
}

void TableRow::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // Releasing outside the row cancels the click, and header rows do not report clicks at all.
    // The signal is the last step, so nothing here touches the row after its receivers have run.
    if (!header_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

LoadView::LoadView(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The pages are addressed by the order in which they are added below: 0 busy, 1 error, 2 rows.
    // The other methods rely on these numbers, so a new page belongs at the end.
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    auto* busyPage = new QWidget(stack_);
    auto* busyLayout = new QVBoxLayout(busyPage);
    auto* busy = new QProgressBar(busyPage);
    busy->setObjectName(QStringLiteral("busyIndicator"));
    // An empty range turns the bar into a moving indicator without a percentage.
    busy->setRange(0, 0);
    busy->setMaximumWidth(200);
    busy->setTextVisible(false);
    busyLayout->addWidget(busy, 0, Qt::AlignCenter);
    stack_->addWidget(busyPage);

    error_ = new QLabel(stack_);
    error_->setObjectName(QStringLiteral("loadError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(error_);

    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(4);
    listLayout_->addStretch();
    scroll->setWidget(list_);
    stack_->addWidget(scroll);
    stack_->setCurrentIndex(0);
}

void LoadView::showBusy()
{
    stack_->setCurrentIndex(0);
}

void LoadView::showError(const QString& text)
{
    error_->setText(text);
    stack_->setCurrentIndex(1);
}

void LoadView::showRows(const QList<QWidget*>& rows)
{
    // This also takes out the trailing stretch that packs the rows at the top, which is why it is
    // added again below. The old rows are scheduled for deletion here, so `rows` must not contain
    // any of them.
    clearLayout(listLayout_);
    for (QWidget* row : rows) {
        row->setParent(list_);
        listLayout_->addWidget(row);
    }
    listLayout_->addStretch();
    stack_->setCurrentIndex(2);
}

QString LoadView::errorText() const
{
    return stack_->currentIndex() == 1 ? error_->text() : QString();
}

bool LoadView::isBusy() const
{
    return stack_->currentIndex() == 0;
}

QList<TableRow*> LoadView::rows() const
{
    QList<TableRow*> out;
    // Earlier rows stay in the layout while the busy or error page is up, but they are not
    // reported then.
    if (stack_->currentIndex() != 2) {
        return out;
    }
    for (int i = 0; i < listLayout_->count(); ++i) {
        if (auto* row = qobject_cast<TableRow*>(listLayout_->itemAt(i)->widget())) {
            out << row;
        }
    }
    return out;
}

void showSnackBar(QWidget* anchor, const QString& text)
{
    // The window is sought from the anchor, then from the navigator's current state, then from the
    // active window. Without any of them the message is dropped.
    QWidget* window = anchor ? anchor->window() : dynamic_cast<QWidget*>(core::navigatorKey().currentState());
    if (window) {
        window = window->window();
    } else {
        window = QApplication::activeWindow();
    }
    if (!window) {
        return;
    }
    if (auto* old = window->findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly)) {
        // deleteLater() leaves the old bar in place until control returns to the event loop.
        // Clearing its name keeps a search by name in the meantime from finding it instead of the
        // new bar.
        old->setObjectName(QString());
        old->deleteLater();
    }
    auto* bar = new QLabel(text, window);
    bar->setObjectName(QStringLiteral("snackBar"));
    bar->setTextFormat(Qt::PlainText);
    bar->setWordWrap(true);
    bar->setAutoFillBackground(true);
    // Roles rather than colours, so that a theme switch recolours it.
    bar->setBackgroundRole(QPalette::ToolTipBase);
    bar->setForegroundRole(QPalette::ToolTipText);
    bar->setMargin(12);
    // A window 1000 wide gives a bar of 600, one of 500 gives 460, and one of 220 gives 200.
    const int width = std::min(600, std::max(200, window->width() - 40));
    bar->setFixedWidth(width);
    bar->adjustSize();
    bar->move((window->width() - width) / 2, std::max(0, window->height() - bar->height() - 20));
    bar->show();
    bar->raise();
    core::DelayTimer::singleShot(std::chrono::seconds(4), bar, &QObject::deleteLater);
}

QCoro::Task<bool> askConfirmation(QWidget* parent, QString title, QString text, QString yesText)
{
    // Held by the coroutine rather than the dialog, so it can still emit after the dialog is gone.
    // As the context of both connections below, it also ends them when the coroutine finishes.
    auto answer = std::make_unique<detail::ConfirmAnswer>();
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    setTextRole(heading, TextRole::sectionTitle);
    layout->addWidget(heading);
    auto* body = new QLabel(text, dialog);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    layout->addWidget(body);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* no = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    auto* yes = buttons->addButton(yesText, QDialogButtonBox::AcceptRole);
    yes->setStyleSheet(colorRule(ColorRole::error));
    Q_UNUSED(no);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.data(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.data(), &QDialog::reject);
    layout->addWidget(buttons);
    detail::ConfirmAnswer* a = answer.get();
    QObject::connect(dialog.data(), &QDialog::finished, a,
                     [a](int result) { emit a->answered(result == QDialog::Accepted); });
    // Covers a dialog destroyed without finishing, for instance along with its parent, which would
    // otherwise leave the caller waiting forever. After a normal close the answer from finished()
    // has come first and stands.
    QObject::connect(dialog.data(), &QObject::destroyed, a, [a] { emit a->answered(false); });
    closeOnClickOutside(dialog);
    // open() returns at once instead of running a nested event loop, so the await below is in
    // place before the user can answer.
    dialog->open();
    const bool yesAnswer = co_await qCoro(a, &detail::ConfirmAnswer::answered);
    co_return yesAnswer;
}

void clearLayout(QLayout* layout)
{
    // takeAt() hands over the item, which is therefore deleted here, while its widget is hidden
    // and detached now and deleted later. A nested layout is emptied first and is itself the item,
    // so the same delete removes it.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

}  // namespace sondrix::ui::admin
