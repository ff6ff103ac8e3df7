#pragma once
// The current search of the dataset browser (scope, attributes, text, day, ranking), shared by the list, the
// filters and the date picker, and the record of the selected scope. Only what the sign-in layer and the
// server operations read so far; the browser screens complete it.
// THREADING: main thread only.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include "client/api_client.h"
#include "rest/model/all_models.h"

namespace sondrix::browser {

class QuerySelectionNotifier : public QObject {
    Q_OBJECT
public:
    static QuerySelectionNotifier& instance();

    const std::map<QString, QStringList>& attributeSelection() const { return attributes_; }
    const std::optional<QDateTime>& selectedDay() const { return day_; }
    const std::optional<QString>& searchText() const { return searchText_; }
    const std::optional<QString>& selectedScopeUuid() const { return scopeUuid_; }
    const std::optional<qint64>& rankingFilter() const { return ranking_; }

    // Each setter tells the listeners when the value changes.
    void setAttributeSelection(std::map<QString, QStringList> attributes);
    // Kept as local midnight of the given date.
    void setSelectedDay(std::optional<QDate> day);
    void setSearchText(std::optional<QString> text);
    void setSelectedScopeUuid(std::optional<QString> uuid);
    void setRankingFilter(std::optional<qint64> ranking);

    // The search for the current selection: the scope, the attributes without empty lists, the text, the
    // ranking and the local offset as "UTC+hh:mm"; no dates.
    rest::DatasetSearch getDatsetSearch() const;
    // Empties attributes, day, text and scope without telling listeners; the ranking filter stays.
    void clear();

    client::QuerySnapshot snapshot() const;

signals:
    void changed();

private:
    std::map<QString, QStringList> attributes_;
    std::optional<QDateTime> day_;
    std::optional<QString> searchText_;
    std::optional<QString> scopeUuid_;
    std::optional<qint64> ranking_;
};

// The record of the selected scope, or none.
std::optional<rest::ScopeReadV3>& selectedScope();

// Lets the API client read the selection and clear it, and the selected scope, at sign-out, and load the
// signed-in user's preferences after a sign-in.
void attachQuerySelectionToApiClient();

}  // namespace sondrix::browser
