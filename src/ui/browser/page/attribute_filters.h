#pragma once
// The attribute filters of the browser panel: one row per filter with a key picker and a value picker
// (AttributesFilterWidget2), and the chip panel of the search bar that switches single values on and off
// (AttributeSelectionWidget). Both read and write the query selection's attribute map; the offered keys and
// values come from the server. The state machine of the filter rows is AttributeFilterState, without widgets.
// THREADING: main thread only.
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "browser/query_selection.h"
#include "client/api_client.h"
#include "core/delay_timer.h"
#include "localdb/ordered_map.h"
#include "rest/model/all_models.h"
#include "ui/widgets/app_services.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace sondrix::ui::browserpage {

class PanelSearchState;

using AttributeValues = std::vector<std::pair<QString, QStringList>>;
// Asks the server for the keys and values that occur with a selection.
using AttributeFetcher = std::function<QCoro::Task<client::DistinctAttributes>(rest::DatasetSelection)>;

// The fetcher the views use (the server of `services`, unless a test set another); a null one restores the
// server's.
void setAttributeFetcher(AttributeFetcher fetcher);
AttributeFetcher attributeFetcher(const AppServices& services);

// The selection's scope and attribute filters without `key` (and without keys of no values).
rest::DatasetSelection selectionWithout(const sondrix::browser::QuerySelectionNotifier& q,
                                        const std::optional<QString>& key);
// The server's answer as (key, values) pairs in the server's key order, each value once in first-seen order.
AttributeValues distinctValues(const client::DistinctAttributes& answer);
// The pairs sorted by the number of values, fewest first (stable).
AttributeValues sortedByValueCount(AttributeValues pairs);
// The values containing `text` in any case, in order; pairs left without values are dropped.
AttributeValues filterAttributes(const AttributeValues& pairs, const QString& text);
// "key: " and a line break in bold, then every value on a line of its own after two blanks.
QString filterTooltip(const QString& key, const QStringList& values);

class AttributeFilterState : public QObject {
    Q_OBJECT
public:
    // Reads and writes the query selection of `services`.
    explicit AttributeFilterState(const AppServices& services, QObject* parent = nullptr);

    sondrix::browser::QuerySelectionNotifier& query() const { return *services_.querySelection; }
    const sondrix::browser::AttributeSelection& attributesSelection() const { return selection_; }
    const AttributeValues& availableAttributes() const { return available_; }
    bool isAdding() const { return adding_; }
    const std::optional<QString>& editingKey() const { return editingKey_; }
    const std::optional<QString>& newKey() const { return newKey_; }

    // The keys offered when adding: the server's keys not filtered yet.
    QStringList filteredKeys() const;
    // All values the server offers for the key; empty when it offers none.
    QStringList valuesOf(const QString& key) const;
    // The key whose values the value picker shows, or none.
    std::optional<QString> valueKey() const { return editingKey_ ? editingKey_ : newKey_; }

    // Failures are logged; the offered keys and values stay.
    QCoro::Task<> fetchAttributes();
    QCoro::Task<> startAdding();
    QCoro::Task<> startEditing(QString key);
    void pickKey(const QString& key);
    void setValues(const QStringList& values);
    void removeFilter(const QString& key);
    void finishedEditingFilter();

signals:
    void changed();

private:
    void onQuerySelectionChanged();

    AppServices services_;

    sondrix::browser::AttributeSelection selection_;
    AttributeValues available_;
    bool adding_ = false;
    std::optional<QString> editingKey_;
    std::optional<QString> newKey_;
    std::optional<QString> lastScope_;
};

class AttributesFilterWidget2 : public QWidget {
    Q_OBJECT
public:
    explicit AttributesFilterWidget2(const AppServices& services, QWidget* parent = nullptr);
    AttributeFilterState& state() { return state_; }

private:
    void rebuild();
    // The pieces of a rebuild, in the order the rows show them.
    QWidget* valuePicker(const QString& key, const std::function<void()>& finished);
    QLabel* keyLabel(const QString& key);
    void addFilterRow(QHBoxLayout* row, const QString& key, const QStringList& values);
    void addAddButton();
    void addAddingRow(const std::function<void()>& finished);

    AttributeFilterState state_;
    QVBoxLayout* layout_ = nullptr;
};

class AttributeSelectionWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRedrawDelayMs = 300;

    AttributeSelectionWidget(const AppServices& services, PanelSearchState& search, QWidget* parent = nullptr);

    const AttributeValues& sortedAttributes() const { return sorted_; }
    // The chip labels as shown, by key.
    AttributeValues shownAttributes() const;
    // A chip switched on or off.
    void toggleChip(const QString& key, const QString& value, bool on);
    QCoro::Task<> fetchAttributes();

private:
    void rebuild();
    sondrix::browser::QuerySelectionNotifier& query() const { return *services_.querySelection; }

    AppServices services_;
    PanelSearchState& search_;
    AttributeValues sorted_;
    AttributeValues shown_;
    core::DelayTimer redraw_;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace sondrix::ui::browserpage
