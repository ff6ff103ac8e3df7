#pragma once
// The collection-day picker of the browser panel: the days on which datasets of the current selection were
// collected (local and server days joined), a compact row that steps between them and a month calendar
// that offers only them. The chosen day goes into the query selection. DatePickerState holds the days and
// the stepping, without widgets.
// THREADING: main thread only.
#include <functional>

#include <QCalendarWidget>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "core/clock.h"
#include "core/delay_timer.h"
#include "ui/widgets/app_services.h"

class QLabel;
class QToolButton;

namespace sondrix::browser {
class QuerySelectionNotifier;
}

namespace sondrix::ui::browserpage {

using DaysFetcher = std::function<QCoro::Task<QList<QDateTime>>()>;
// The collection days of the selection on the server and in the local mirror of `services`.
DaysFetcher serverDays(const AppServices& services);
DaysFetcher localDays(const AppServices& services);

bool areDatesSame(const QDateTime& a, const QDateTime& b);
bool containsDate(const QList<QDateTime>& list, const QDateTime& day);
// "E, dd-MM-yy" in the default locale, for example "Tue, 05-01-21".
QString compactDayText(const QDateTime& day);

class DatePickerState : public QObject {
    Q_OBJECT
public:
    // Follows `selection` (which must outlive the state) and writes the chosen day into it.
    DatePickerState(sondrix::browser::QuerySelectionNotifier& selection, DaysFetcher serverDays, DaysFetcher localDays,
                    QObject* parent = nullptr);

    const QList<QDateTime>& availableDates() const { return available_; }
    const QList<QDateTime>& selectedDates() const { return selected_; }
    int idxFromDate(const QDateTime& day) const;

    QString labelText() const;
    bool previousEnabled() const;
    bool nextEnabled() const;
    void previous();
    void next();
    void reset();
    // The calendar's choice (invalid entries skipped).
    void onDateSelected(const QList<QDateTime>& days);
    bool isSelectable(const QDateTime& day) const { return containsDate(available_, day); }

    // Nothing without a scope; a failure is logged and leaves the offered days.
    QCoro::Task<> fetchDates();

signals:
    void changed();

private:
    void choose(const QDateTime& day);
    void onSelectionChanged();

    sondrix::browser::QuerySelectionNotifier* selection_;
    DaysFetcher serverDays_;
    DaysFetcher localDays_;
    QList<QDateTime> available_;
    QList<QDateTime> selected_;
    bool changePending_ = false;
};

// The month calendar of the picker: today's cell carries a ring in the theme's primary colour.
class DayCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    using QCalendarWidget::QCalendarWidget;
    QDate today() const { return today_; }
    void setToday(QDate today);

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    QDate today_;
};

class DatePickerMeasurement : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 60000;

    // The chosen day goes into the query selection of `services`; `clock` tells which day is today and must
    // outlive the control.
    DatePickerMeasurement(const AppServices& services, QWidget* parent, DaysFetcher serverDays, DaysFetcher localDays,
                          const core::Clock& clock = core::Clock::system());

    DatePickerState& state() { return state_; }
    QLabel* label() const { return label_; }
    QToolButton* resetButton() const { return reset_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    DayCalendar* calendar() const { return calendar_; }
    void toggleCalendar();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hidden until the label is clicked; today by the control's clock.
    DayCalendar* buildCalendar();
    void connectControls();
    void refresh();

    DatePickerState state_;
    QLabel* label_ = nullptr;
    QToolButton* reset_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    DayCalendar* calendar_ = nullptr;
    const core::Clock& clock_;
    bool pagedOnce_ = false;
    core::DelayTimer timer_;
};

}  // namespace sondrix::ui::browserpage
