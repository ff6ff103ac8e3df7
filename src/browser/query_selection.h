#pragma once
// The current search of the dataset browser (scope, attributes, text, day, ranking), shared by the list, the
// filters and the date picker, and the record of the selected scope. Each of the five values has its own
// change signal, for controls that follow one value; every update operation then emits changed() once for
// the selection as a whole (clear() does not).
// THREADING: main thread only; signals are emitted synchronously inside the operations.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "client/api_client.h"
#include "localdb/ordered_map.h"
#include "rest/model/all_models.h"

namespace sondrix::browser {

// Attribute key to the accepted values, in the order the keys were added.
using AttributeSelection = localdb::AttributeFilter;

class QuerySelectionNotifier : public QObject {
    Q_OBJECT
public:
    static QuerySelectionNotifier& instance();

    const AttributeSelection& attributeSelection() const { return attributes_; }
    // The selected collection day as the instant of its local midnight; none means all days.
    const std::optional<QDateTime>& selectedDay() const { return day_; }
    const std::optional<QString>& searchText() const { return searchText_; }
    const std::optional<QString>& selectedScopeUuid() const { return scopeUuid_; }
    const std::optional<qint64>& rankingFilter() const { return ranking_; }

    // Scope := uuid; with a record, selectedScope() := it; the day is cleared in every case.
    void updateScope(std::optional<QString> uuid, std::optional<rest::ScopeReadV3> scopeRead = std::nullopt);
    // A day given at another time of day is kept as the local midnight that begins it.
    void updateDate(std::optional<QDateTime> day);
    void updateSearchQuery(std::optional<QString> text);
    // 0 means no ranking filter.
    void updateRanking(qint64 value);
    // The ranking holder itself, for the toggle that writes 0 (listed like none locally, sent as 0).
    void setRankingFilter(std::optional<qint64> ranking);

    void setAttributes(const QString& key, QStringList values);
    // Appends the value (again, when it is there already), making the key when missing.
    void addAttribute(const QString& key, const QString& value);
    // Removes the first occurrence, and the key with its last value. Throws std::invalid_argument when the
    // value is not selected; then nothing changes.
    void removeAttribute(const QString& key, const QString& value);
    void removeAttributeKey(const QString& key);
    bool containsAttribute(const QString& key, const QString& value) const;
    // The attribute holder alone (its listeners are told, the selection as a whole is not): for restoring
    // stored filters.
    void replaceAttributeSelection(AttributeSelection attributes);

    // Attributes emptied silently; day, text and scope cleared (their own signals fire when they change);
    // the ranking and selectedScope() stay; no changed().
    void clear();
    // Everything back to its start value, then changed().
    void resetAll();

    // The scope (when selected) and the attributes without empty lists.
    rest::DatasetSelection getDatsetSelection() const;
    // As the selection, plus the text, the ranking and the local offset as "UTC+hh:mm"; no dates.
    rest::DatasetSearch getDatsetSearch() const;
    // The attributes as the server gets them: keys with empty lists dropped.
    rest::Map<rest::List<QString>> serverAttributeFilter() const;

    client::QuerySnapshot snapshot() const;

signals:
    void attributesChanged();
    void dateChanged();
    void searchQueryChanged();
    void scopeChanged();
    void rankingChanged();
    void changed();

private:
    void setAttributesHolder(AttributeSelection attributes);
    void setDayHolder(std::optional<QDateTime> day);
    void setSearchHolder(std::optional<QString> text);
    void setScopeHolder(std::optional<QString> uuid);

    AttributeSelection attributes_;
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
