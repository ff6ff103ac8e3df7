/*
 * Keeps the collection days on offer and the chosen day, and shows them as a stepping row over a
 * month calendar that folds away. Each choice, by arrow, reset or calendar click, goes through
 * DatePickerState, which writes it to the query selection and emits changed(); the widget answers
 * with refresh(), which redraws the row and, when open, the calendar. In the other direction, a
 * change of the query, ranking, scope or attributes empties the offered days, takes over the
 * selection's day and starts a fetch. The widget also fetches once at the start and then on a
 * timer.
 */
#include "ui/browser/page/date_picker.h"

#include <algorithm>

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include "browser/local_db_manager.h"
#include "browser/query_selection.h"
#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/widgets/icon_label.h"
#include "ui/widgets/theme_colors.h"

namespace sondrix::ui::browserpage {

using sondrix::browser::QuerySelectionNotifier;

namespace {

// A free coroutine, because its parameter is copied into the coroutine's own frame. Were the
// lambda in serverDays() itself the coroutine, its capture would live in the lambda object and
// could be gone by the time the request resumes.
QCoro::Task<QList<QDateTime>> serverDaysOf(client::ApiClient* api)
{
    const auto days = co_await api->getDistinctDates();
    co_return QList<QDateTime>(days.begin(), days.end());
}

QToolButton* iconButton(const QString& icon, const QString& tooltip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(icons::IconProvider::named(icon));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

DaysFetcher serverDays(const AppServices& services)
{
    client::ApiClient* api = services.api;
    return [api] { return serverDaysOf(api); };
}

DaysFetcher localDays(const AppServices& services)
{
    // The closure holds a copy of the services and asks for the mirror on each call, not once when
    // the fetcher is made.
    return [services] { return services.mirror().getDistinctDates(); };
}

// Compares calendar days and ignores the time: 08:00 and 17:30 on 5 January are the same, while
// 23:30 and 00:10 of the next day are not. Lookups and stepping rest on this, so a chosen midnight
// matches a day collected at noon.
bool areDatesSame(const QDateTime& a, const QDateTime& b)
{
    return a.date() == b.date();
}

bool containsDate(const QList<QDateTime>& list, const QDateTime& day)
{
    return std::any_of(list.begin(), list.end(), [&](const QDateTime& d) { return areDatesSame(d, day); });
}

QString compactDayText(const QDateTime& day)
{
    return QLocale().toString(day.date(), QStringLiteral("ddd, dd-MM-yy"));
}

// Starts no fetch: available_ stays empty until the owner calls fetchDates() or a change of the
// selection arrives.
DatePickerState::DatePickerState(QuerySelectionNotifier& selection, DaysFetcher server, DaysFetcher local,
                                 QObject* parent)
    : QObject(parent), selection_(&selection), serverDays_(std::move(server)), localDays_(std::move(local))
{
    auto& q = *selection_;
    if (q.selectedDay()) {
        selected_ = {*q.selectedDay()};
    }
    // The chosen day is read once the whole change is done: a scope change sets the scope before it clears
    // the day. Changes without a closing notification (a restore, a sign-out) are taken up on the next turn
    // of the event loop.
    auto mark = [this] {
        // One change can raise several of the four signals below; the flag lets only the first of
        // them queue a call.
        if (!changePending_) {
            changePending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // When changed() has come first it has already done the work and cleared the
                    // flag, and the queued call does nothing.
                    if (changePending_) {
                        onSelectionChanged();
                    }
                },
                Qt::QueuedConnection);
        }
    };
    connect(&q, &QuerySelectionNotifier::searchQueryChanged, this, mark);
    connect(&q, &QuerySelectionNotifier::rankingChanged, this, mark);
    connect(&q, &QuerySelectionNotifier::scopeChanged, this, mark);
    connect(&q, &QuerySelectionNotifier::attributesChanged, this, mark);
    connect(&q, &QuerySelectionNotifier::changed, this, [this] {
        // A notification with none of the four signals before it is ignored, so it does not empty
        // the offered days.
        if (changePending_) {
            onSelectionChanged();
        }
    });
}

int DatePickerState::idxFromDate(const QDateTime& day) const
{
    for (int i = 0; i < available_.size(); ++i) {
        if (areDatesSame(available_[i], day)) {
            return i;
        }
    }
    // Also the answer for a chosen day that is not on offer, which the stepping below has to cope
    // with.
    return -1;
}

QString DatePickerState::labelText() const
{
    if (selected_.isEmpty()) {
        return QStringLiteral("Select a date..");
    }
    if (selected_.size() == 1) {
        return compactDayText(selected_.front());
    }
    return QStringLiteral("multiple dates");
}

bool DatePickerState::previousEnabled() const
{
    if (available_.isEmpty()) {
        return false;
    }
    // With nothing chosen the arrow stays enabled, since a step then picks the latest day. A
    // chosen day that is not on offer has index -1, which differs from 0, so it leaves the arrow
    // enabled too; the same holds in nextEnabled().
    return selected_.isEmpty() || idxFromDate(selected_.front()) != 0;
}

bool DatePickerState::nextEnabled() const
{
    if (available_.isEmpty()) {
        return false;
    }
    return selected_.isEmpty() || idxFromDate(selected_.front()) != available_.size() - 1;
}

// Does not check that the day is on offer: previous() and next() pass entries of available_.
void DatePickerState::choose(const QDateTime& day)
{
    selected_ = {day};
    selection_->updateDate(day);
    emit changed();
}

void DatePickerState::previous()
{
    if (available_.isEmpty()) {
        return;
    }
    if (selected_.isEmpty()) {
        choose(available_.back());
        return;
    }
    const int i = idxFromDate(selected_.front());
    // The clamp keeps the index in range: 3 goes to 2, 0 stays 0, and -1 (chosen day not on offer)
    // gives max(-2, 0) = 0, the earliest day.
    choose(available_[std::max(i - 1, 0)]);
}

void DatePickerState::next()
{
    if (available_.isEmpty()) {
        return;
    }
    if (selected_.isEmpty()) {
        choose(available_.back());
        return;
    }
    const int i = idxFromDate(selected_.front());
    // With five days, index 1 goes to 2 and 4 stays at min(5, 4) = 4. A chosen day that is not on
    // offer has index -1 and lands on 0.
    choose(available_[std::min(i + 1, int(available_.size()) - 1)]);
}

void DatePickerState::reset()
{
    selection_->updateDate(std::nullopt);
    selected_.clear();
    emit changed();
}

void DatePickerState::onDateSelected(const QList<QDateTime>& days)
{
    QList<QDateTime> valid;
    for (const QDateTime& d : days) {
        if (d.isValid()) {
            valid << d;
        }
    }
    selected_ = valid;
    // The query selection takes a single day, so only the first valid one is passed on, while
    // selected_ keeps them all for the label. A list without a valid entry clears the day.
    selection_->updateDate(valid.isEmpty() ? std::nullopt : std::optional<QDateTime>(valid.front()));
    emit changed();
}

void DatePickerState::onSelectionChanged()
{
    // Cleared first, so that a change arriving from here on is marked and queued anew.
    changePending_ = false;
    // The old days belong to the previous query. Until the fetch answers, the empty list disables
    // both arrows and makes every calendar day unselectable.
    available_.clear();
    const auto& day = selection_->selectedDay();
    selected_.clear();
    if (day) {
        selected_ << *day;
    }
    emit changed();
    core::detach(fetchDates());
}

QCoro::Task<> DatePickerState::fetchDates()
{
    if (!selection_->selectedScopeUuid()) {
        co_return;
    }
    // The state can be destroyed while the requests run. The guard is tested after them, and the
    // fetchers are copied into locals so that the waiting coroutine does not use members of a
    // deleted object.
    QPointer<DatePickerState> self(this);
    const DaysFetcher server = serverDays_;
    const DaysFetcher local = localDays_;
    QList<QDateTime> fromServer;
    QList<QDateTime> fromLocal;
    try {
        // The local days are asked for after the server's, in one try block: if either request
        // throws, neither result is used and available_ stays as it was.
        fromServer = co_await server();
        fromLocal = co_await local();
    } catch (...) {
        core::AppLogger::instance().warning(QStringLiteral("Could not load the collection days: ") +
                                            core::currentExceptionText());
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Appended to what the list holds now (overlapping fetches leave one entry per day).
    QList<QDateTime> all = available_;
    all << fromLocal << fromServer;
    QList<QDateTime> unique;
    // For example, with 3 January on offer, 5 January local and 3 and 4 January from the server,
    // all at equal times, the joined list 3, 5, 3, 4 becomes 3, 5, 4 and is then sorted to 3, 4,
    // 5. A fetch only adds days; onSelectionChanged() is what empties the list.
    for (const QDateTime& d : all) {
        if (!unique.contains(d)) {
            unique << d;
        }
    }
    // The stepping needs ascending order: index 0 is the earliest day and back() the latest.
    std::stable_sort(unique.begin(), unique.end());
    available_ = unique;
    emit changed();
}

// ---- DayCalendar ----

void DayCalendar::setToday(QDate today)
{
    // refresh() calls this each time the calendar is open, so the cells are redrawn only when the
    // day has really changed.
    if (today != today_) {
        today_ = today;
        updateCells();
    }
}

void DayCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    // The base class paints first, so the ring lies on top of the cell's fill and number.
    QCalendarWidget::paintCell(painter, rect, date);
    if (date != today_ || !today_.isValid()) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // On the selected cell (filled in the primary colour) the ring takes the text colour on primary.
    const core::ColorScheme scheme = themeScheme(this);
    painter->setPen(QPen(date == selectedDate() ? scheme.onPrimary : scheme.primary, 1.5));
    painter->setBrush(Qt::NoBrush);
    // The ring fits the shorter side with a pixel free on each edge: a 40 by 24 cell gives 22. The
    // lower bound of 4 keeps the size positive in a collapsed cell.
    const int side = std::max(4, std::min(rect.width(), rect.height()) - 2);
    // QRect::center() is in whole pixels, hence the added 0.5: a cell 25 wide starting at 0 has
    // its centre at 12, and the ring is centred on 12.5.
    painter->drawEllipse(
        QRectF(rect.center().x() - side / 2.0 + 0.5, rect.center().y() - side / 2.0 + 0.5, side, side));
    painter->restore();
}

// ---- DatePickerMeasurement ----

DatePickerMeasurement::DatePickerMeasurement(const AppServices& services, QWidget* parent, DaysFetcher server,
                                             DaysFetcher local, const core::Clock& clock)
    : QWidget(parent), state_(*services.querySelection, std::move(server), std::move(local)), clock_(clock)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    auto* icon = new IconLabel(QStringLiteral("date_range"), 18, this);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("dayLabel"));
    label_->setCursor(Qt::PointingHandCursor);
    // Icon and label have no clicked signal, so eventFilter() turns mouse releases on them into
    // the toggle.
    icon->installEventFilter(this);
    label_->installEventFilter(this);
    reset_ = iconButton(QStringLiteral("close"), QStringLiteral("Reset"), this);
    previous_ = iconButton(QStringLiteral("chevron_left"), QStringLiteral("Previous Date"), this);
    next_ = iconButton(QStringLiteral("chevron_right"), QStringLiteral("Next Date"), this);
    row->addWidget(icon);
    row->addWidget(label_);
    row->addStretch();
    row->addWidget(reset_);
    row->addWidget(previous_);
    row->addWidget(next_);
    layout->addLayout(row);

    calendar_ = buildCalendar();
    layout->addWidget(calendar_);

    // Both calls use the label, the buttons and the calendar, so they must come after all of these
    // are made.
    connectControls();
    refresh();

    // The repeated fetch brings in days collected since the last one without a change of the
    // selection. The timer first fires after a full interval, hence the direct fetch below it.
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &core::DelayTimer::timeout, this, [this] { core::detach(state_.fetchDates()); });
    timer_.start();
    core::detach(state_.fetchDates());
}

DayCalendar* DatePickerMeasurement::buildCalendar()
{
    auto* calendar = new DayCalendar(this);
    calendar->setObjectName(QStringLiteral("dayCalendar"));
    calendar->setMaximumHeight(200);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setMinimumDate(QDate(1970, 1, 1));
    const QDate today = core::toLocalDateTime(clock_.now()).date();
    // The upper bound is fixed when the calendar is built: a start in 2021 allows dates up to 1
    // January 2071.
    calendar->setMaximumDate(QDate(today.year() + 50, 1, 1));
    calendar->setToday(today);
    // Month arrows are chevrons, from the icon provider like every other icon.
    for (const auto& [name, glyph] :
         {std::pair{QStringLiteral("qt_calendar_prevmonth"), QStringLiteral("chevron_left")},
          std::pair{QStringLiteral("qt_calendar_nextmonth"), QStringLiteral("chevron_right")}}) {
        // These object names belong to the inside of QCalendarWidget. If a button is not found,
        // the calendar keeps its own arrow.
        if (auto* arrow = calendar->findChild<QToolButton*>(name)) {
            arrow->setIcon(icons::IconProvider::named(glyph));
        }
    }
    calendar->hide();
    return calendar;
}

void DatePickerMeasurement::connectControls()
{
    connect(reset_, &QToolButton::clicked, this, [this] { state_.reset(); });
    connect(previous_, &QToolButton::clicked, this, [this] { state_.previous(); });
    connect(next_, &QToolButton::clicked, this, [this] { state_.next(); });
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate date) {
        // The query selection receives local midnight of the clicked day, not the time stored with
        // the offered day; the lookup compares days only, so it still matches.
        const QDateTime day(date, QTime(0, 0), Qt::LocalTime);
        if (state_.isSelectable(day)) {
            state_.onDateSelected({day});
        } else {
            refresh();  // back to the chosen day
        }
    });
    // Day formats are set just for the weeks around the month shown, so turning the page has to
    // format the new ones.
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, &DatePickerMeasurement::refresh);
    connect(&state_, &DatePickerState::changed, this, &DatePickerMeasurement::refresh);
}

void DatePickerMeasurement::toggleCalendar()
{
    calendar_->setVisible(!calendar_->isVisible());
    // Must follow the change of visibility: refresh() takes the tooltip from it and skips the day
    // formats while the calendar is hidden.
    refresh();
}

bool DatePickerMeasurement::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the icon and the label alone, so `watched` needs no test. Any mouse button
    // toggles, and the release goes no further.
    if (event->type() == QEvent::MouseButtonRelease) {
        toggleCalendar();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DatePickerMeasurement::refresh()
{
    label_->setText(state_.labelText());
    label_->setToolTip(calendar_->isVisible() ? QStringLiteral("Hide calendar") : QStringLiteral("Show calendar"));
    previous_->setEnabled(state_.previousEnabled());
    next_->setEnabled(state_.nextEnabled());
    // A hidden calendar is left stale on purpose; toggleCalendar() calls refresh() again once it
    // is visible.
    if (!calendar_->isVisible()) {
        return;
    }
    // Read anew each time, so the ring moves on when midnight passes while the application runs.
    const QDate today = core::toLocalDateTime(clock_.now()).date();
    calendar_->setToday(today);
    {
        // The month shown is the chosen day's (today's when none) before its days are formatted. Only a
        // change of the choice moves the page, so the user's own paging stays.
        const QSignalBlocker block(calendar_);
        // Signals are blocked here because moving the page would emit currentPageChanged, which is
        // connected to this very method.
        if (!state_.selectedDates().isEmpty()) {
            const QDate chosen = state_.selectedDates().front().date();
            if (calendar_->selectedDate() != chosen) {
                calendar_->setSelectedDate(chosen);
            }
        } else if (!pagedOnce_) {
            // Done only on the first pass: each timed fetch ends in refresh(), and without the
            // flag it would throw a user who paged elsewhere back to the current month.
            calendar_->setCurrentPage(today.year(), today.month());
        }
        pagedOnce_ = true;
    }
    // Only the offered days can be chosen: the others are drawn in the disabled text colour.
    calendar_->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat off;
    off.setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    QTextCharFormat on;
    on.setFontWeight(QFont::Bold);
    // The grid also shows days of the neighbouring months, so the range is wider than the month:
    // for March 2021 it runs from 22 February up to and including 14 April.
    const QDate shown(calendar_->yearShown(), calendar_->monthShown(), 1);
    for (QDate d = shown.addDays(-7); d < shown.addMonths(1).addDays(14); d = d.addDays(1)) {
        calendar_->setDateTextFormat(d, state_.isSelectable(QDateTime(d, QTime(0, 0), Qt::LocalTime)) ? on : off);
    }
}

}  // namespace sondrix::ui::browserpage
