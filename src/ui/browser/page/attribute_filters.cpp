/*
 * Lets the user narrow the dataset query by attribute values, through editable filter rows or
 * through a panel of chips. Both write to the shared query selection and draw from it, and both
 * get the values on offer from an asynchronous fetch reduced to distinct values. The rows keep
 * their editing state in a separate object whose changed signal redraws them; the chips are
 * sorted, filtered by the search text and drawn by their own widget. A redraw discards the old
 * child widgets, so deletion is deferred, and coroutines check that their object still exists
 * before they touch it after a wait.
 */
#include "ui/browser/page/attribute_filters.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "localdb/console.h"
#include "ui/browser/page/search_bar.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/searchable_multi_dropdown.h"
#include "ui/widgets/searchable_single_dropdown.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui::browserpage {

using sondrix::browser::AttributeSelection;
using sondrix::browser::QuerySelectionNotifier;

namespace {

AttributeFetcher& fetcherSlot()
{
    // Created at first use, so it is ready whenever the first caller comes. Empty means that no
    // replacement was set.
    static AttributeFetcher fetcher;
    return fetcher;
}

QString mapText(const AttributeSelection& map)
{
    QStringList entries;
    for (const auto& [key, values] : map) {
        // One entry reads like "colour: [red, blue]"; the text is for the console output in
        // rebuild().
        entries << key + QStringLiteral(": [") + values.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

void logFetchFailure()
{
    // Called from a catch block, where there is a current exception to describe.
    core::AppLogger::instance().warning(QStringLiteral("Could not load the attributes: ") +
                                        core::currentExceptionText());
}

// Empties the layout but keeps it for reuse, going down into nested rows.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();  // gone from the screen now, deleted once the event loop is back
            w->deleteLater();
        }
        if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // takeAt() passes ownership to the caller. For a nested row the item is the layout itself,
        // so this frees the row after the call above has emptied it.
        delete item;
    }
}

}  // namespace

void setAttributeFetcher(AttributeFetcher fetcher)
{
    // Applies to every later fetch, whichever widget makes it. Setting an empty function brings
    // back the API client.
    fetcherSlot() = std::move(fetcher);
}

AttributeFetcher attributeFetcher(const AppServices& services)
{
    if (fetcherSlot()) {
        return fetcherSlot();
    }
    // The returned function holds the bare client pointer, not the services, so the client has to
    // live until the fetch is called.
    client::ApiClient* api = services.api;
    return [api](rest::DatasetSelection selection) { return api->getDistinctAttributes(std::move(selection)); };
}

// With colour: [red] and size: [M] chosen, leaving out "size" gives a selection of colour: [red]
// only; without a key both stay. A key whose value list is empty sets no condition and is dropped.
rest::DatasetSelection selectionWithout(const QuerySelectionNotifier& q, const std::optional<QString>& key)
{
    std::vector<rest::Map<rest::List<QString>>::Entry> entries;
    for (const auto& [k, values] : q.attributeSelection()) {
        if (!values.isEmpty() && (!key || k != *key)) {
            entries.emplace_back(k, rest::List<QString>(std::vector<QString>(values.begin(), values.end())));
        }
    }
    using F = rest::DatasetSelectionFields;
    const auto scope = q.selectedScopeUuid();
    return rest::DatasetSelection([&](rest::DatasetSelectionBuilder& b) {
        // Without a selected scope the field stays unset, which is not the same as an empty list.
        if (scope) {
            b.set(&F::scopeUuids, rest::List<QString>(std::vector<QString>(1, *scope)));
        }
        b.set(&F::attributes, rest::Map<rest::List<QString>>(std::move(entries)));
    });
}

AttributeValues distinctValues(const client::DistinctAttributes& answer)
{
    AttributeValues out;
    for (const auto& [key, values] : answer) {
        // Keeps the first of each value in the order received: a, b, a becomes a, b. A key without
        // values keeps its place with an empty list.
        QStringList unique;
        for (const QString& v : values) {
            if (!unique.contains(v)) {
                unique << v;
            }
        }
        out.emplace_back(key, unique);
    }
    return out;
}

namespace {

// The distinct values of every attribute under `selection`; none when the fetch failed (logged).
QCoro::Task<std::optional<AttributeValues>> fetchDistinctValues(AttributeFetcher fetch,
                                                                rest::DatasetSelection selection)
{
    // The parameters are taken by value, so they live in the coroutine and survive the wait.
    // Returning nothing on failure, not an empty list, lets callers tell it from an answer without
    // values and keep what they had.
    try {
        const client::DistinctAttributes answer = co_await fetch(selection);
        co_return distinctValues(answer);
    } catch (...) {
        logFetchFailure();
    }
    co_return std::nullopt;
}

}  // namespace

AttributeValues sortedByValueCount(AttributeValues pairs)
{
    // Keys with the fewest values come first, and ties keep their order: counts a = 3, b = 1, c =
    // 1 give b, c, a.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    return pairs;
}

AttributeValues filterAttributes(const AttributeValues& pairs, const QString& text)
{
    // Matches the values, not the key, and ignores case: "re" keeps Red and green but drops blue.
    // An empty text matches every value, yet a key that has none is still left out.
    const QString needle = text.toLower();
    AttributeValues out;
    for (const auto& [key, values] : pairs) {
        QStringList kept;
        for (const QString& v : values) {
            if (v.toLower().contains(needle)) {
                kept << v;
            }
        }
        if (!kept.isEmpty()) {
            out.emplace_back(key, kept);
        }
    }
    return out;
}

QString filterTooltip(const QString& key, const QStringList& values)
{
    // Key and values are escaped because the tooltip is rich text; a value like "<5" would
    // otherwise be read as markup.
    QString text = QStringLiteral("<b>") + key.toHtmlEscaped() + QStringLiteral(": <br></b>");
    QStringList lines;
    for (const QString& v : values) {
        lines << QStringLiteral("&nbsp;&nbsp;") + v.toHtmlEscaped();
    }
    return text + lines.join(QStringLiteral("<br>"));
}

// ---- AttributeFilterState ----

AttributeFilterState::AttributeFilterState(const AppServices& services, QObject* parent)
    : QObject(parent), services_(services)
{
    auto& q = query();
    selection_ = q.attributeSelection();
    // Remembered so that a scope signal without an actual change of scope does not start a fetch.
    // Changes of the attributes do not fetch here either; they only refresh the copy of the
    // selection.
    lastScope_ = q.selectedScopeUuid();
    connect(&q, &QuerySelectionNotifier::changed, this, &AttributeFilterState::onQuerySelectionChanged);
    connect(&q, &QuerySelectionNotifier::scopeChanged, this, [this] {
        const auto scope = query().selectedScopeUuid();
        if (scope != lastScope_) {
            lastScope_ = scope;
            core::detach(fetchAttributes());
        }
    });
}

QStringList AttributeFilterState::filteredKeys() const
{
    QStringList keys;
    for (const auto& [key, values] : available_) {
        // A key that already has a filter is changed through its own row, so it is not offered for
        // adding again.
        if (!selection_.find(key)) {
            keys << key;
        }
    }
    return keys;
}

QStringList AttributeFilterState::valuesOf(const QString& key) const
{
    // Gives an empty list for an unknown key, which includes the time before the first fetch has
    // answered.
    for (const auto& [k, values] : available_) {
        if (k == key) {
            return values;
        }
    }
    return {};
}

QCoro::Task<> AttributeFilterState::fetchAttributes()
{
    QPointer<AttributeFilterState> self(this);
    // The values offered for the key being edited are not narrowed by that key's own choice.
    rest::DatasetSelection selection = selectionWithout(query(), editingKey_);
    AttributeFetcher fetch = attributeFetcher(services_);
    std::optional<AttributeValues> values = co_await fetchDistinctValues(std::move(fetch), std::move(selection));
    // After a failed fetch the former values stay on offer and nothing is redrawn.
    if (self && values) {
        available_ = std::move(*values);
        emit changed();
    }
}

QCoro::Task<> AttributeFilterState::startAdding()
{
    QPointer<AttributeFilterState> self(this);
    // The fetch comes first, so the key picker opens with fresh keys. fetchAttributes() does not
    // pass failures on, so adding then starts with the former ones.
    co_await fetchAttributes();
    if (self) {
        adding_ = true;
        emit changed();
    }
}

QCoro::Task<> AttributeFilterState::startEditing(QString key)
{
    // Set before the fetch, which leaves this key out of its selection. The first signal opens the
    // picker at once with the known values, and a successful fetch redraws it with new ones. No
    // member is used after the wait, so no check is needed there.
    editingKey_ = key;
    newKey_ = key;
    emit changed();
    co_await fetchAttributes();
}

void AttributeFilterState::pickKey(const QString& key)
{
    // The second step of adding: with a key set, the next redraw shows a value picker in place of
    // the key picker.
    newKey_ = key;
    emit changed();
}

void AttributeFilterState::setValues(const QStringList& values)
{
    const auto key = valueKey();
    if (!key) {
        return;
    }
    localdb::printLine(QStringLiteral("selected values: [") + values.join(QStringLiteral(", ")) + QLatin1Char(']'));
    // Passes the whole list, not a difference. The local copy is not touched here;
    // onQuerySelectionChanged() renews it when the query reports the change.
    query().setAttributes(*key, values);
}

void AttributeFilterState::removeFilter(const QString& key)
{
    auto& q = query();
    q.removeAttributeKey(key);
    // Takes the new selection over directly, so the redraw started by the signal below no longer
    // has the row.
    selection_ = q.attributeSelection();
    emit changed();
}

void AttributeFilterState::finishedEditingFilter()
{
    // Ends adding and editing alike; with both over, rebuild() shows the add button again.
    adding_ = false;
    newKey_.reset();
    editingKey_.reset();
    emit changed();
}

void AttributeFilterState::onQuerySelectionChanged()
{
    selection_ = query().attributeSelection();
    // The edited filter may have been removed elsewhere. Its row is then gone, and a key left set
    // here would also keep the add button hidden, with no picker left to finish the editing.
    if (editingKey_ && !selection_.find(*editingKey_)) {
        editingKey_.reset();
        newKey_.reset();
    }
    emit changed();
}

// ---- AttributesFilterWidget2 ----

AttributesFilterWidget2::AttributesFilterWidget2(const AppServices& services, QWidget* parent)
    : QWidget(parent), state_(services)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Connected before the fetch starts, so its answer redraws the rows. The direct rebuild()
    // shows the filters already chosen without waiting for it.
    connect(&state_, &AttributeFilterState::changed, this, &AttributesFilterWidget2::rebuild);
    rebuild();
    core::detach(state_.fetchAttributes());
}

// Redraws all rows from the state: the chosen filters, with a picker in the row being edited, then
// either the add button or the row for a new filter.
void AttributesFilterWidget2::rebuild()
{
    clearLayout(layout_);
    localdb::printLine(QStringLiteral("filters: ") + mapText(state_.attributesSelection()));
    localdb::printLine(QStringLiteral("QuerySelectionNotifier().attributesSelectionNotifier.value: ") +
                       mapText(state_.query().attributeSelection()));
    QPointer<AttributesFilterWidget2> self(this);
    const std::function<void()> finished = [self] {
        if (self) {
            // Not from inside the picker's own handler: the rebuild deletes the picker.
            QMetaObject::invokeMethod(
                self, [self] { self->state_.finishedEditingFilter(); }, Qt::QueuedConnection);
        }
    };
    for (const auto& [key, values] : state_.attributesSelection()) {
        // Once values are picked for a new key, it is part of the selection while adding still
        // goes on. It already has the adding row at the end, so without this skip it would appear
        // twice.
        if (state_.isAdding() && state_.newKey() == key) {
            continue;
        }
        auto* row = new QHBoxLayout();
        if (state_.editingKey() == key) {
            row->addWidget(keyLabel(key));
            row->addWidget(valuePicker(key, finished), 1);
        } else {
            addFilterRow(row, key, values);
        }
        layout_->addLayout(row);
    }
    // Adding cannot be started while a picker is open for another filter.
    if (!state_.isAdding() && !state_.editingKey()) {
        addAddButton();
    }
    if (state_.isAdding()) {
        addAddingRow(finished);
    }
}

QWidget* AttributesFilterWidget2::valuePicker(const QString& key, const std::function<void()>& finished)
{
    QPointer<AttributesFilterWidget2> self(this);
    // Null while a newly added key has no values yet; the picker then starts without a choice.
    const QStringList* chosen = state_.attributesSelection().find(key);
    auto* picker = new SearchableMultiDropdown(
        state_.valuesOf(key),
        [self](const QStringList& values) {
            if (self) {
                self->state_.setValues(values);
            }
        },
        300, QStringLiteral("Search values.."), finished, chosen ? std::optional<QStringList>(*chosen) : std::nullopt,
        this);
    picker->setObjectName(QStringLiteral("valuePicker"));
    return picker;
}

QLabel* AttributesFilterWidget2::keyLabel(const QString& key)
{
    auto* label = new QLabel(QStringLiteral("<b>") + key.toHtmlEscaped() + QStringLiteral(":</b>"), this);
    label->setTextFormat(Qt::RichText);
    return label;
}

void AttributesFilterWidget2::addFilterRow(QHBoxLayout* row, const QString& key, const QStringList& values)
{
    QPointer<AttributesFilterWidget2> self(this);
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("filterRow"));
    text->setTextFormat(Qt::RichText);
    const QString full = values.join(QStringLiteral(", "));
    // Shortened to 220 pixels before escaping. The other way round, the cut could fall inside an
    // entity such as "&amp;" and the markup would count towards the width.
    const QString shown = text->fontMetrics().elidedText(full, Qt::ElideRight, 220);
    text->setText(QStringLiteral("<b>") + key.toHtmlEscaped() + QStringLiteral(": </b>") + shown.toHtmlEscaped());
    text->setToolTip(filterTooltip(key, values));
    text->setCursor(Qt::PointingHandCursor);
    text->setProperty("filterKey", key);
    // A push button cannot show rich text itself, so it carries the label in a layout of its own.
    auto* open = new QPushButton(this);
    open->setFlat(true);
    open->setObjectName(QStringLiteral("filterRowButton"));
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral("text-align:left; border:none; padding:0"));
    auto* stack = new QHBoxLayout(open);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(text);
    // The label covers the button and would otherwise take the clicks meant for it.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // startEditing() signals a change at once, so the row is redrawn while this handler still
    // runs. That works because clearLayout() only hides the button and deletes it later.
    connect(open, &QPushButton::clicked, this, [self, k = key] {
        if (self) {
            core::detach(self->state_.startEditing(k));
        }
    });
    auto* remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("removeFilter"));
    remove->setIcon(icons::IconProvider::named(QStringLiteral("close")));
    remove->setToolTip(QStringLiteral("Remove filter"));
    remove->setAutoRaise(true);
    connect(remove, &QToolButton::clicked, this, [self, k = key] {
        if (self) {
            self->state_.removeFilter(k);
        }
    });
    // The button derives its size from its own text, which is empty, and not from the label inside
    // it; without this height the label could be cut off.
    open->setMinimumHeight(text->sizeHint().height());
    row->addWidget(open, 1);
    row->addWidget(remove);
}

void AttributesFilterWidget2::addAddButton()
{
    QPointer<AttributesFilterWidget2> self(this);
    auto* add = new QPushButton(icons::IconProvider::named(QStringLiteral("add")), QStringLiteral("Add Filter"), this);
    add->setObjectName(QStringLiteral("addFilter"));
    add->setFlat(true);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("color: palette(highlight); text-align:left"));
    connect(add, &QPushButton::clicked, this, [self] {
        if (self) {
            // The button stays until the fetch has ended, as adding begins only then.
            core::detach(self->state_.startAdding());
        }
    });
    layout_->addWidget(add, 0, Qt::AlignLeft);
}

void AttributesFilterWidget2::addAddingRow(const std::function<void()>& finished)
{
    QPointer<AttributesFilterWidget2> self(this);
    auto* row = new QHBoxLayout();
    // Adding takes two steps in the same place: first a key is chosen, then its values.
    if (!state_.newKey()) {
        auto* keys = new SearchableSingleDropdown(
            state_.filteredKeys(),
            [self](const QString& key) {
                if (self) {
                    // Queued for the same reason as the finished handler: picking a key redraws
                    // and so discards this picker.
                    QMetaObject::invokeMethod(
                        self, [self, key] { self->state_.pickKey(key); }, Qt::QueuedConnection);
                }
            },
            300, QStringLiteral("Search keys.."), finished, this);
        keys->setObjectName(QStringLiteral("keyPicker"));
        row->addWidget(keys, 1);
    } else {
        row->addWidget(keyLabel(*state_.newKey()));
        row->addWidget(valuePicker(*state_.newKey(), finished), 1);
    }
    layout_->addLayout(row);
}

// ---- AttributeSelectionWidget ----

AttributeSelectionWidget::AttributeSelectionWidget(const AppServices& services, PanelSearchState& search,
                                                   QWidget* parent)
    : QWidget(parent), services_(services), search_(search)
{
    layout_ = new QVBoxLayout(this);
    layout_->setAlignment(Qt::AlignTop);
    redraw_.setSingleShot(true);
    redraw_.setInterval(kRedrawDelayMs);
    connect(&redraw_, &core::DelayTimer::timeout, this, &AttributeSelectionWidget::rebuild);
    // The delay gathers quick typing into one redraw instead of rebuilding all chips at each
    // letter.
    connect(&search_, &PanelSearchState::textChanged, this, [this] { redraw_.start(); });
    rebuild();
    core::detach(fetchAttributes());
}

AttributeValues AttributeSelectionWidget::shownAttributes() const
{
    return shown_;
}

QCoro::Task<> AttributeSelectionWidget::fetchAttributes()
{
    QPointer<AttributeSelectionWidget> self(this);
    // Uses the full selection, unlike the filter rows, which leave out the key being edited: the
    // values on offer also depend on the chips already switched on.
    rest::DatasetSelection selection = query().getDatsetSelection();
    AttributeFetcher fetch = attributeFetcher(services_);
    std::optional<AttributeValues> values = co_await fetchDistinctValues(std::move(fetch), std::move(selection));
    // A failed fetch keeps the chips as they are.
    if (self && values) {
        sorted_ = sortedByValueCount(std::move(*values));
        rebuild();
    }
}

void AttributeSelectionWidget::toggleChip(const QString& key, const QString& value, bool on)
{
    auto& q = query();
    if (on) {
        q.addAttribute(key, value);
        // Clears the search so that the other attributes show again after a pick.
        search_.setText(QString());
    } else if (q.containsAttribute(key, value)) {
        // The value may have gone meanwhile (removed elsewhere): then there is nothing to switch off.
        q.removeAttribute(key, value);
    }
    // Shows the new state at once with the values at hand; the fetch below redraws when the
    // narrowed values arrive.
    rebuild();
    core::detach(fetchAttributes());
}

void AttributeSelectionWidget::rebuild()
{
    // A delayed redraw that is still pending would only repeat this one, for instance after
    // toggleChip() has cleared the search text.
    redraw_.stop();
    clearLayout(layout_);
    // Kept as a member so that shownAttributes() reports exactly what was drawn.
    shown_ = filterAttributes(sorted_, search_.text());
    const auto& q = query();
    QPointer<AttributeSelectionWidget> self(this);
    for (const auto& [key, values] : shown_) {
        auto* title = new QLabel(key.toUpper() + QLatin1Char(':'), this);
        setTextRole(title, TextRole::strong);
        layout_->addWidget(title);
        // The chips are children of this container, so clearLayout() removes them all by deleting
        // it.
        auto* chips = new QWidget(this);
        auto* flow = new FlowLayout(chips, 6);
        for (const QString& value : values) {
            auto* chip = new QPushButton(value, chips);
            chip->setObjectName(QStringLiteral("chip"));
            chip->setCheckable(true);
            // Read from the query, so a redraw also corrects chips whose value was changed
            // elsewhere.
            chip->setChecked(q.containsAttribute(key, value));
            chip->setProperty("attributeKey", key);
            // The argument is the state after the click: true when the chip has just been switched
            // on.
            connect(chip, &QPushButton::clicked, this, [self, k = key, value](bool on) {
                if (self) {
                    // Not from inside the chip's own handler: the rebuild deletes the chip.
                    QMetaObject::invokeMethod(
                        self, [self, k, value, on] { self->toggleChip(k, value, on); }, Qt::QueuedConnection);
                }
            });
            flow->addWidget(chip);
        }
        layout_->addWidget(chips);
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        layout_->addWidget(line);
    }
}

}  // namespace sondrix::ui::browserpage
