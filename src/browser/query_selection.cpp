#include "browser/query_selection.h"

#include "browser/preference_store.h"

namespace sondrix::browser {

QuerySelectionNotifier& QuerySelectionNotifier::instance()
{
    static QuerySelectionNotifier notifier;
    return notifier;
}

void QuerySelectionNotifier::setAttributeSelection(std::map<QString, QStringList> attributes)
{
    if (attributes == attributes_) {
        return;
    }
    attributes_ = std::move(attributes);
    emit changed();
}

void QuerySelectionNotifier::setSelectedDay(std::optional<QDate> day)
{
    std::optional<QDateTime> midnight;
    if (day) {
        midnight = QDateTime(*day, QTime(0, 0), Qt::LocalTime);
    }
    if (midnight == day_) {
        return;
    }
    day_ = midnight;
    emit changed();
}

void QuerySelectionNotifier::setSearchText(std::optional<QString> text)
{
    if (text == searchText_) {
        return;
    }
    searchText_ = std::move(text);
    emit changed();
}

void QuerySelectionNotifier::setSelectedScopeUuid(std::optional<QString> uuid)
{
    if (uuid == scopeUuid_) {
        return;
    }
    scopeUuid_ = std::move(uuid);
    emit changed();
}

void QuerySelectionNotifier::setRankingFilter(std::optional<qint64> ranking)
{
    if (ranking == ranking_) {
        return;
    }
    ranking_ = ranking;
    emit changed();
}

rest::DatasetSearch QuerySelectionNotifier::getDatsetSearch() const
{
    using F = rest::DatasetSearchFields;
    return rest::DatasetSearch([&](rest::DatasetSearchBuilder& b) {
        if (scopeUuid_) {
            b.set(&F::scopeUuids, rest::List<QString>(std::vector<QString>(1, *scopeUuid_)));
        }
        std::vector<rest::Map<rest::List<QString>>::Entry> entries;
        for (const auto& [key, values] : attributes_) {
            if (!values.isEmpty()) {
                entries.emplace_back(key, rest::List<QString>(std::vector<QString>(values.begin(), values.end())));
            }
        }
        b.set(&F::attributes, rest::Map<rest::List<QString>>(std::move(entries)));
        if (searchText_) {
            b.set(&F::searchQuery, *searchText_);
        }
        if (ranking_) {
            b.set(&F::ranking, *ranking_);
        }
        b.set(&F::timeZone, client::localOffsetText());
    });
}

void QuerySelectionNotifier::clear()
{
    attributes_.clear();
    day_.reset();
    searchText_.reset();
    scopeUuid_.reset();
}

client::QuerySnapshot QuerySelectionNotifier::snapshot() const
{
    return client::QuerySnapshot{scopeUuid_, attributes_, searchText_, ranking_, day_, selectedScope()};
}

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
    hooks.clearSelectedScope = [] { selectedScope().reset(); };
    hooks.loadPreferences = [] { return preferenceStore().loadPreferences(); };
    preferenceStore().setSubjectSource([]() -> std::optional<QString> {
        const auto& user = client::ApiClient::instance().signedInUser;
        return user ? std::optional<QString>((*user)->sub) : std::nullopt;
    });
}

}  // namespace sondrix::browser
