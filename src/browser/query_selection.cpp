/*
 * Keeps the one shared query selection and turns it into server requests and snapshots. An update
 * operation normalises its input, hands it to a holder setter that stores it and emits that
 * value's own signal, and emits changed() last, so a listener to the whole selection sees the
 * finished state. Day, text, scope and ranking setters stay silent when the value is unchanged.
 * The request builders only read the holders. The selected scope's record lives apart from the
 * notifier, and attachQuerySelectionToApiClient() has to run before the API client can reach
 * either.
 */
#include "browser/query_selection.h"

#include <stdexcept>

#include "browser/data_sides.h"
#include "browser/preference_store.h"
#include "localdb/console.h"

namespace sondrix::browser {

namespace {

// Converts to local time before taking the date, because the calendar day depends on the zone:
// 23:30 UTC on 5 March is 01:30 on 6 March at UTC+2, so the result is 6 March 00:00 local. An
// invalid time counts as no day.
std::optional<QDateTime> localMidnightOf(const std::optional<QDateTime>& t)
{
    if (!t || !t->isValid()) {
        return std::nullopt;
    }
    return QDateTime(t->toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}

AttributeSelection without(const AttributeSelection& map, const QString& key)
{
    AttributeSelection out;
    for (const auto& [k, v] : map) {
        if (k != key) {
            out.set(k, v);
        }
    }
    return out;
}

}  // namespace

QuerySelectionNotifier& QuerySelectionNotifier::instance()
{
    static QuerySelectionNotifier notifier;
    return notifier;
}

void QuerySelectionNotifier::setAttributesHolder(AttributeSelection attributes)
{
    // Every attribute operation gives the holder a new map, so its listeners are always told.
    attributes_ = std::move(attributes);
    emit attributesChanged();
}

void QuerySelectionNotifier::setDayHolder(std::optional<QDateTime> day)
{
    // QDateTime compares instants, so the same moment written in another zone is no change and
    // emits nothing.
    if (day == day_) {
        return;
    }
    day_ = std::move(day);
    emit dateChanged();
}

void QuerySelectionNotifier::setSearchHolder(std::optional<QString> text)
{
    if (text == searchText_) {
        return;
    }
    searchText_ = std::move(text);
    emit searchQueryChanged();
}

void QuerySelectionNotifier::setScopeHolder(std::optional<QString> uuid)
{
    if (uuid == scopeUuid_) {
        return;
    }
    scopeUuid_ = std::move(uuid);
    emit scopeChanged();
}

void QuerySelectionNotifier::setRankingFilter(std::optional<qint64> ranking)
{
    if (ranking == ranking_) {
        return;
    }
    ranking_ = ranking;
    emit rankingChanged();
}

void QuerySelectionNotifier::updateScope(std::optional<QString> uuid, std::optional<rest::ScopeReadV3> scopeRead)
{
    setScopeHolder(std::move(uuid));
    if (scopeRead) {
        // Stored before changed() goes out, so its listeners read the new record; a scopeChanged()
        // listener has already run by then and saw the previous one.
        selectedScope() = std::move(scopeRead);
    }
    setDayHolder(std::nullopt);
    emit changed();
}

void QuerySelectionNotifier::updateDate(std::optional<QDateTime> day)
{
    // Two times on the same local day reduce to the same midnight, so the second emits no
    // dateChanged(), though changed() still follows.
    setDayHolder(localMidnightOf(day));
    emit changed();
}

void QuerySelectionNotifier::updateSearchQuery(std::optional<QString> text)
{
    setSearchHolder(std::move(text));
    emit changed();
}

void QuerySelectionNotifier::updateRanking(qint64 value)
{
    // With none the search request leaves the ranking out, whereas setRankingFilter(0) stores a
    // real 0 that is sent.
    setRankingFilter(value == 0 ? std::nullopt : std::optional<qint64>(value));
    localdb::printLine(QStringLiteral("value: ") + QString::number(value));
    emit changed();
}

// Replaces the key's whole list. An empty list stays in the holder under its key and is dropped
// only by serverAttributeFilter().
void QuerySelectionNotifier::setAttributes(const QString& key, QStringList values)
{
    AttributeSelection next = attributes_;
    next.set(key, std::move(values));
    setAttributesHolder(std::move(next));
    emit changed();
}

void QuerySelectionNotifier::addAttribute(const QString& key, const QString& value)
{
    AttributeSelection next = attributes_;
    const QStringList* current = next.find(key);
    // Copied out of the map before next.set(), since current points into next.
    QStringList values = current ? *current : QStringList();
    values.append(value);
    next.set(key, std::move(values));
    setAttributesHolder(std::move(next));
    emit changed();
}

void QuerySelectionNotifier::removeAttribute(const QString& key, const QString& value)
{
    localdb::printLine(QStringLiteral("removing ") + value + QStringLiteral(" from ") + key);
    const QStringList* current = attributes_.find(key);
    if (!current || !current->contains(value)) {
        throw std::invalid_argument((QStringLiteral("Trying to remove item ") + value +
                                     QStringLiteral(" that does not exist in category ") + key +
                                     QStringLiteral(" in the attributesSelection."))
                                        .toStdString());
    }
    QStringList values = *current;
    values.removeOne(value);
    // Removing "a" from [a, b, a] leaves [b, a] under the key; removing it from [a] empties the
    // list, so the map is rebuilt without the key.
    AttributeSelection next = values.isEmpty() ? without(attributes_, key) : attributes_;
    if (!values.isEmpty()) {
        next.set(key, std::move(values));
    }
    setAttributesHolder(std::move(next));
    emit changed();
}

// A key that is not selected changes nothing in the map, yet both signals are still emitted.
void QuerySelectionNotifier::removeAttributeKey(const QString& key)
{
    setAttributesHolder(without(attributes_, key));
    emit changed();
}

bool QuerySelectionNotifier::containsAttribute(const QString& key, const QString& value) const
{
    const QStringList* values = attributes_.find(key);
    return values && values->contains(value);
}

void QuerySelectionNotifier::replaceAttributeSelection(AttributeSelection attributes)
{
    setAttributesHolder(std::move(attributes));
}

void QuerySelectionNotifier::clear()
{
    // Assigned directly because setAttributesHolder() would emit attributesChanged(). Listeners to
    // the signals below already find the map empty.
    attributes_ = AttributeSelection();
    setDayHolder(std::nullopt);
    setSearchHolder(std::nullopt);
    setScopeHolder(std::nullopt);
}

void QuerySelectionNotifier::resetAll()
{
    setAttributesHolder(AttributeSelection());
    setDayHolder(std::nullopt);
    setSearchHolder(std::nullopt);
    setScopeHolder(std::nullopt);
    setRankingFilter(std::nullopt);
    emit changed();
}

// For {a: [], b: [x, y]} the result holds only b, so a key without values never reaches the server
// as a condition.
rest::Map<rest::List<QString>> QuerySelectionNotifier::serverAttributeFilter() const
{
    std::vector<rest::Map<rest::List<QString>>::Entry> entries;
    for (const auto& [key, values] : attributes_) {
        if (!values.isEmpty()) {
            entries.emplace_back(key, rest::List<QString>(std::vector<QString>(values.begin(), values.end())));
        }
    }
    return rest::Map<rest::List<QString>>(std::move(entries));
}

rest::DatasetSelection QuerySelectionNotifier::getDatsetSelection() const
{
    using F = rest::DatasetSelectionFields;
    return rest::DatasetSelection([&](rest::DatasetSelectionBuilder& b) {
        // Without a scope the field stays unset instead of becoming an empty list; the attributes
        // are set even when there are none.
        if (scopeUuid_) {
            b.set(&F::scopeUuids, rest::List<QString>(std::vector<QString>(1, *scopeUuid_)));
        }
        b.set(&F::attributes, serverAttributeFilter());
    });
}

rest::DatasetSearch QuerySelectionNotifier::getDatsetSearch() const
{
    using F = rest::DatasetSearchFields;
    return rest::DatasetSearch([&](rest::DatasetSearchBuilder& b) {
        if (scopeUuid_) {
            b.set(&F::scopeUuids, rest::List<QString>(std::vector<QString>(1, *scopeUuid_)));
        }
        b.set(&F::attributes, serverAttributeFilter());
        if (searchText_) {
            b.set(&F::searchQuery, *searchText_);
        }
        // Tests for presence, not for a non-zero value, so a stored 0 is sent.
        if (ranking_) {
            b.set(&F::ranking, *ranking_);
        }
        b.set(&F::timeZone, client::localOffsetText());
    });
}

client::QuerySnapshot QuerySelectionNotifier::snapshot() const
{
    // std::map sorts by key, so the order in which keys were added is lost here; empty lists are
    // kept, unlike in serverAttributeFilter().
    std::map<QString, QStringList> attributes;
    for (const auto& [key, values] : attributes_) {
        attributes[key] = values;
    }
    return client::QuerySnapshot{scopeUuid_, std::move(attributes), searchText_, ranking_, day_, selectedScope()};
}

// Gives direct write access to one process-wide record. Assigning through the reference emits no
// signal.
std::optional<rest::ScopeReadV3>& selectedScope()
{
    static std::optional<rest::ScopeReadV3> scope;
    return scope;
}

void attachQuerySelectionToApiClient()
{
    auto& hooks = client::ApiClient::hooks();
    hooks.querySnapshot = [] { return QuerySelectionNotifier::instance().snapshot(); };
    hooks.clearQuerySelection = [] { QuerySelectionNotifier::instance().clear(); };
    // A hook of its own, because clear() leaves the record alone.
    hooks.clearSelectedScope = [] { selectedScope().reset(); };
    hooks.loadPreferences = [] { return preferenceStore().loadPreferences(); };
    // The subject is asked for at each call and not stored here, so the user key follows sign-in
    // and sign-out.
    preferenceStore().setSubjectSource(
        []() -> std::optional<QString> { return defaultServerSide()->signedInSubject(); });
}

}  // namespace sondrix::browser
