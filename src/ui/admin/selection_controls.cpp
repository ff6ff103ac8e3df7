/*
 * Builds the pickers of the admin dialogs: a searchable check list with chips, a schema combo box,
 * and user search bars with suggested and chosen tiles. The selection belongs to the caller; each
 * control writes through a pointer to it, so it must outlive the control. After a change the check
 * list and the search bars redraw from that selection instead of patching single widgets. In a
 * search bar, typing or a click starts a delay timer whose timeout runs search, which awaits the
 * derived class's fetchUsers and then has rebuild ask that class for tiles. A generation counter
 * keeps superseded or closed searches from redrawing.
 */
#include "ui/admin/selection_controls.h"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "core/uncaught_errors.h"
#include "ui/admin/admin_cells.h"
#include "ui/admin/admin_list.h"
#include "ui/admin/admin_widgets.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui::admin {

namespace {
// Both marks must have the same length, two characters here, because tapEntry cuts kChecked.size()
// characters off either one.
const QString kChecked = QStringLiteral("\u2611 ");
const QString kUnchecked = QStringLiteral("\u2610 ");
}  // namespace

CheckListSelector::CheckListSelector(QString hint, QString searchHint, QStringList* selected,
                                     std::vector<CheckOption> options, QWidget* parent)
    : QWidget(parent), selected_(selected), options_(std::move(options))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    button_ = new QPushButton(hint, this);
    button_->setObjectName(QStringLiteral("dropdownButton"));
    button_->setMinimumHeight(40);
    button_->setStyleSheet(QStringLiteral(
        "QPushButton { text-align: left; padding-left: 10px; border: 1px solid grey; border-radius: 5px; "
        "color: palette(placeholder-text); }"));
    layout->addWidget(button_);

    // The menu is an ordinary child in the layout, not a popup, so opening it pushes the chips
    // down.
    menu_ = new QFrame(this);
    menu_->setObjectName(QStringLiteral("dropdownMenu"));
    menu_->setFrameShape(QFrame::StyledPanel);
    auto* menuLayout = new QVBoxLayout(menu_);
    search_ = new QLineEdit(menu_);
    search_->setObjectName(QStringLiteral("menuSearch"));
    search_->setPlaceholderText(searchHint);
    search_->setClearButtonEnabled(true);
    menuLayout->addWidget(search_);
    list_ = new QListWidget(menu_);
    list_->setObjectName(QStringLiteral("menuList"));
    list_->setMinimumHeight(120);
    list_->setMaximumHeight(240);
    menuLayout->addWidget(list_);
    menu_->hide();
    layout->addWidget(menu_);

    chips_ = new QWidget(this);
    chipLayout_ = new FlowLayout(chips_, 6);
    layout->addWidget(chips_);

    connect(button_, &QPushButton::clicked, this, [this] { setMenuOpen(!isMenuOpen()); });
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildMenu(); });
    // The id is copied out of the item first, since toggle refills the list and the item does not
    // survive that.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { toggle(item->data(Qt::UserRole).toString()); });
    rebuildMenu();
    rebuildChips();
}

bool CheckListSelector::isMenuOpen() const
{
    // isHidden reports the explicit hide of the menu itself. isVisible would also be false for an
    // open menu while the dialog around it is not yet shown.
    return !menu_->isHidden();
}

void CheckListSelector::setMenuOpen(bool open)
{
    if (!open) {
        // Clearing a filled search field fires textChanged, which rebuilds the menu, so it opens
        // unfiltered the next time.
        search_->clear();
    }
    menu_->setVisible(open);
    if (open) {
        search_->setFocus();
    }
}

const CheckOption* CheckListSelector::option(const QString& id) const
{
    const auto it = std::find_if(options_.begin(), options_.end(), [&](const CheckOption& o) { return o.id == id; });
    // The result points into options_ and is valid as long as that vector is not changed.
    return it == options_.end() ? nullptr : &*it;
}

void CheckListSelector::toggle(const QString& id)
{
    const CheckOption* o = option(id);
    // The lock is checked here and not just through the item flags, because tapEntry emits
    // itemClicked whatever the flags are. An id without an option passes and can be toggled.
    if (o && o->locked) {
        return;
    }
    // removeOne returns false when the id is absent, and then it is appended. The list therefore
    // keeps the order of choosing: {a} becomes {a, b} after toggling b, and {b} after toggling a.
    if (!selected_->removeOne(id)) {
        selected_->append(id);
    }
    rebuildMenu();
    rebuildChips();
    emit selectionChanged();
}

void CheckListSelector::rebuildMenu()
{
    // Clearing resets the view, so the scroll position is read first and set again after the
    // refill; the scroll bar limits it to its range.
    const int scroll = list_->verticalScrollBar() ? list_->verticalScrollBar()->value() : 0;
    list_->clear();
    const QString query = search_->text();
    for (const CheckOption& o : options_) {
        // Matching ignores case, so "ad" finds "Admins"; an empty query keeps each option.
        if (!o.label.contains(query, Qt::CaseInsensitive) && !query.isEmpty()) {
            continue;
        }
        auto* item = new QListWidgetItem((selected_->contains(o.id) ? kChecked : kUnchecked) + o.label, list_);
        item->setData(Qt::UserRole, o.id);
        item->setSizeHint(QSize(0, 40));
        if (o.locked) {
            // The entry appears greyed and cannot be selected; the check in toggle is what keeps
            // its state unchanged.
            item->setFlags(Qt::NoItemFlags);
        }
    }
    if (list_->verticalScrollBar()) {
        list_->verticalScrollBar()->setValue(scroll);
    }
}

void CheckListSelector::rebuildChips()
{
    clearLayout(chipLayout_);
    for (const QString& id : *selected_) {
        // A chosen id without a matching option still gets a chip, with the raw id as its label
        // and removable like an unlocked one.
        const CheckOption* o = option(id);
        const bool locked = o && o->locked;
        auto* chip = new QToolButton(chips_);
        chip->setObjectName(QStringLiteral("chip"));
        chip->setProperty("chipLabel", o ? o->label : id);
        chip->setText(o ? o->label : id);
        if (!locked) {
            setAdminIcon(chip, AdminIcon::remove);
            chip->setIconSize(QSize(14, 14));
            chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // Right-to-left layout moves the icon behind the text, so the remove mark follows the
            // label.
            chip->setLayoutDirection(Qt::RightToLeft);
        }
        chip->setAutoRaise(false);
        chip->setEnabled(true);
        if (!locked) {
            chip->setToolTip(QStringLiteral("Remove"));
            // The id is captured by copy because the loop variable refers into the selection,
            // which this handler changes.
            connect(chip, &QToolButton::clicked, this, [this, id] {
                selected_->removeOne(id);
                rebuildMenu();
                rebuildChips();
                emit selectionChanged();
            });
        }
        chip->setProperty("removable", !locked);
        chipLayout_->addWidget(chip);
    }
    // Tells the layout around the chips that their size hint has changed, so that it makes room
    // for added or dropped rows.
    chips_->updateGeometry();
}

// The texts are returned as displayed: with the mark in front, in option order, and without the
// entries the search filters out.
QStringList CheckListSelector::menuEntries() const
{
    QStringList out;
    for (int i = 0; i < list_->count(); ++i) {
        out << list_->item(i)->text();
    }
    return out;
}

void CheckListSelector::tapEntry(const QString& label)
{
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        // Both marks are cut off by length, so an entry is found by "Admins" whether it is ticked
        // or not. With equal labels the first one wins, and a filtered-out entry is not found.
        if (item->text().mid(kChecked.size()) == label) {
            // Emitting the list's own signal takes the same path as a mouse click. The loop must
            // end right after it, because the handler has refilled the list.
            emit list_->itemClicked(item);
            return;
        }
    }
}

QStringList CheckListSelector::chipLabels() const
{
    QStringList out;
    for (QToolButton* chip : chips_->findChildren<QToolButton*>(QStringLiteral("chip"))) {
        // findChildren also descends into nested widgets; this keeps the chips that sit directly
        // in chips_.
        if (chip->parent() == chips_) {
            out << chip->property("chipLabel").toString();
        }
    }
    return out;
}

bool CheckListSelector::removeChip(const QString& label)
{
    for (QToolButton* chip : chips_->findChildren<QToolButton*>(QStringLiteral("chip"))) {
        if (chip->parent() == chips_ && chip->property("chipLabel").toString() == label &&
            chip->property("removable").toBool()) {
            // The click rebuilds the chips, so the loop returns at once instead of going on with
            // outdated pointers. A locked or missing chip yields false.
            chip->click();
            return true;
        }
    }
    return false;
}

CheckListSelector* makeScopeMultiSelection(QStringList* selectedScopeUids, const std::vector<rest::ScopeReadV3>& all,
                                           QWidget* parent)
{
    // Uid and name are copied into the options, so `all` is not needed after the call, whereas
    // *selectedScopeUids has to stay alive with the control.
    std::vector<CheckOption> options;
    for (const auto& s : all) {
        options.push_back({s->uid, s->name, false});
    }
    auto* control = new CheckListSelector(QStringLiteral("Scopes selection"), QStringLiteral("Search.."),
                                          selectedScopeUids, std::move(options), parent);
    control->setObjectName(QStringLiteral("scopeMultiSelection"));
    return control;
}

CheckListSelector* makeGroupMultiSelection(QStringList* selectedGroupUids, const std::vector<rest::UserGroupRead>& all,
                                           bool lockFederatedGroups, QWidget* parent)
{
    std::vector<CheckOption> options;
    for (const auto& g : all) {
        // An external group "Staff" is listed as "Staff (federated)", and the search matches that
        // suffix as well. The label does not depend on the lock; without lockFederatedGroups such
        // a group can be chosen and removed like the others.
        const QString label = g->isExternal ? g->name + QStringLiteral(" (federated)") : g->name;
        options.push_back({g->uid, label, lockFederatedGroups && g->isExternal});
    }
    auto* control = new CheckListSelector(QStringLiteral("Groups selection"), QStringLiteral("Search.."),
                                          selectedGroupUids, std::move(options), parent);
    control->setObjectName(QStringLiteral("groupMultiSelection"));
    return control;
}

SchemaDropDownWidget::SchemaDropDownWidget(std::optional<SchemaDropdownItem>* selected,
                                           std::optional<QString> currentSchemaUuid,
                                           const std::vector<rest::SchemaReadV3>& schemas, QWidget* parent)
    : QWidget(parent), selected_(selected)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Schema"), this);
    layout->addWidget(label);
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("schemaDropdown"));
    combo_->setPlaceholderText(QStringLiteral("Select schema"));
    combo_->addItem(QStringLiteral("None"));
    // Index 0 is "None" and -1 shows the placeholder text. With schemas a and b and b current, b
    // sits at index 2 and is preselected. A current schema that is not in the list leaves -1, so
    // the box does not claim that there is none.
    int initial = currentSchemaUuid ? -1 : 0;
    for (const auto& s : schemas) {
        combo_->addItem(s->name, QStringList{s->name, s->uuid});
        if (currentSchemaUuid && s->uuid == *currentSchemaUuid && initial < 0) {
            initial = combo_->count() - 1;
        }
    }
    combo_->setCurrentIndex(initial);
    layout->addWidget(combo_);
    // activated fires on a user's choice and not on setCurrentIndex, so the preselection does not
    // write to *selected_.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        const QStringList item = combo_->itemData(index).toStringList();
        // Schema entries carry name and uuid as two strings. "None" carries no data, which reads
        // as an empty list and clears the selection.
        if (item.size() == 2) {
            *selected_ = SchemaDropdownItem{item[0], item[1]};
        } else {
            selected_->reset();
        }
    });
}

UserTile::UserTile(Style style, const Content& content, bool selected, bool highlight, std::function<void()> onSelected,
                   std::function<void()> onDeselected, QWidget* parent)
    : QFrame(parent), id_(content.id), selected_(selected), onSelected_(std::move(onSelected))
{
    setObjectName(QStringLiteral("userTile"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    // Stays empty unless a selected row of the cell style is to be highlighted; its emptiness also
    // serves as the flag passed to addCells.
    const QString blue = selected && highlight && style == Style::cells ? colorRule(ColorRole::accent) : QString();
    if (style == Style::cells) {
        addCells(layout, content, !blue.isEmpty());
    } else {
        addCard(layout, content, selected && highlight);
    }
    // A tile gets the remove button when it is selected and has a callback for it, so a suggestion
    // that is not chosen shows none even though it was given one.
    if (selected && onDeselected) {
        remove_ = new QPushButton(this);
        remove_->setObjectName(QStringLiteral("removeUser"));
        remove_->setToolTip(QStringLiteral("Remove user"));
        setAdminIcon(remove_, AdminIcon::remove);
        remove_->setStyleSheet(blue);
        connect(remove_, &QPushButton::clicked, this, [cb = std::move(onDeselected)] { cb(); });
        layout->addWidget(remove_, 0, Qt::AlignTop);
    } else if (style == Style::cells) {
        // Reserves space in rows without the button, so their cells do not stretch into the place
        // it takes in other rows.
        layout->addSpacing(32);
    }
    if (onSelected_ && !selected) {
        setCursor(Qt::PointingHandCursor);
    }
}

// The four cells of the list style, in the accent colour when `accent`.
void UserTile::addCells(QHBoxLayout* layout, const Content& content, bool accent)
{
    // A missing e-mail still gives an empty cell, which keeps the columns of all rows aligned.
    for (const QString& text : {content.id, content.firstname, content.lastname, content.email.value_or(QString())}) {
        // At most two lines, the second fading out when the text goes on.
        auto* cell = new TwoLineCell(text, this);
        cell->setObjectName(QStringLiteral("userCell"));
        if (accent) {
            QPalette p = cell->palette();
            p.setColor(QPalette::WindowText, roleColor(ColorRole::accent));
            cell->setPalette(p);
        }
        layout->addWidget(cell, 1);
    }
}

// The avatar, the name and the details line of the card style; a highlighted card is filled.
void UserTile::addCard(QHBoxLayout* layout, const Content& content, bool highlighted)
{
    auto* avatar = new QLabel(initials(content.firstname, content.lastname), this);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    // A radius of half the 40-pixel side turns the square label into a circle.
    avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 20px; font-weight: bold;")
                              .arg(roleColor(ColorRole::avatarFill).name(), roleColor(ColorRole::avatarText).name()));
    layout->addWidget(avatar, 0, Qt::AlignTop);
    layout->addSpacing(16);
    auto* details = new QVBoxLayout;
    auto* name = new QLabel(content.firstname + QLatin1Char(' ') + content.lastname, this);
    name->setObjectName(QStringLiteral("userName"));
    // Plain text shows a name containing markup characters as it is typed; by default QLabel may
    // interpret it as rich text.
    name->setTextFormat(Qt::PlainText);
    setTextRole(name, TextRole::cardName);
    details->addWidget(name);
    details->addSpacing(4);
    // With an e-mail the line holds the e-mail, a dash and the id; a missing or empty one leaves
    // the id alone, without the dash.
    const bool hasEmail = content.email && !content.email->isEmpty();
    auto* second = new QLabel((hasEmail ? *content.email + QStringLiteral("  -  ") : QString()) + content.id, this);
    second->setObjectName(QStringLiteral("userDetails"));
    second->setTextFormat(Qt::PlainText);
    second->setStyleSheet(colorRule(ColorRole::muted));
    details->addWidget(second);
    // Text is made selectable just on tiles without a select callback, since a selectable label
    // takes the mouse events itself and the click would not reach the tile.
    if (!onSelected_) {
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        second->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    layout->addLayout(details, 1);
    if (highlighted) {
        // A role rather than a colour, so that a theme switch recolours it.
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::AlternateBase);
    }
}

QString UserTile::initials(const QString& firstname, const QString& lastname)
{
    // An empty part contributes nothing, so "Ann" with an empty last name gives "A".
    return firstname.left(1) + lastname.left(1);
}

void UserTile::removeClicked()
{
    // A tile without the button ignores the call; otherwise it runs the same callback as a mouse
    // click.
    if (remove_) {
        remove_->click();
    }
}

void UserTile::tap()
{
    // A selected tile does nothing on a tap, which keeps the same user from being added twice.
    if (!selected_ && onSelected_) {
        onSelected_();
    }
}

void UserTile::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first and tap last, because the select callback can rebuild the list
    // this tile belongs to.
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        tap();
    }
}

// The first rebuild is left to the derived constructors: it calls buildChosen, which cannot reach
// the derived class while the base is under construction.
UserSearchBarBase::UserSearchBarBase(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("userSearch"));
    field_->setPlaceholderText(QStringLiteral("Search users"));
    field_->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid grey; border-radius: 16px; padding: 6px 12px; }"));
    field_->installEventFilter(this);
    layout->addWidget(field_);

    suggestions_ = new QWidget(this);
    suggestions_->setObjectName(QStringLiteral("suggestions"));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("suggestionArea"));
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(220);
    suggestionLayout_ = new QVBoxLayout(suggestions_);
    suggestionLayout_->setContentsMargins(0, 0, 0, 0);
    suggestionLayout_->setSpacing(0);
    scroll->setWidget(suggestions_);
    scroll->hide();
    layout->addWidget(scroll);

    auto* chosenScroll = new QScrollArea(this);
    chosenScroll->setWidgetResizable(true);
    chosenScroll->setFrameShape(QFrame::NoFrame);
    chosen_ = new QWidget(chosenScroll);
    chosen_->setObjectName(QStringLiteral("chosenUsers"));
    chosenLayout_ = new QVBoxLayout(chosen_);
    chosenLayout_->setContentsMargins(0, 0, 0, 0);
    chosenLayout_->setSpacing(0);
    // The stretch takes the spare height, so a few tiles stay at the top instead of spreading out.
    chosenLayout_->addStretch();
    chosenScroll->setWidget(chosen_);
    layout->addWidget(chosenScroll, 1);

    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    // Nobody awaits the detached search, so it handles a failed fetch itself.
    connect(&debounce_, &core::DelayTimer::timeout, this, [this] { core::detach(search()); });
    // textEdited reports the user's typing and not setText, so filling the field from code starts
    // no search.
    connect(field_, &QLineEdit::textEdited, this, [this] {
        openSearch();
        debounce_.start();
    });
}

bool UserSearchBarBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_) {
        // A click into the field opens the suggestions and schedules a search without any typing.
        // The event is passed on, so the field still places its cursor.
        if (event->type() == QEvent::MouseButtonPress && !isSearchOpen()) {
            openSearch();
            debounce_.start();
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            closeSearch();
            // Escape is consumed, also when the suggestions are already closed, so it does not
            // reach a surrounding QDialog, which would close on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool UserSearchBarBase::isSearchOpen() const
{
    // The scroll area put suggestions_ into its viewport, so the area itself is two parents up. As
    // with the menu, isHidden is independent of whether the window is shown.
    return !suggestions_->parentWidget()->parentWidget()->isHidden();
}

void UserSearchBarBase::openSearch()
{
    suggestions_->parentWidget()->parentWidget()->show();
}

void UserSearchBarBase::closeSearch()
{
    // Stopping the timer cancels a search that has not begun; raising the generation makes one
    // that is under way drop its answer. The typed text stays.
    debounce_.stop();
    ++generation_;
    suggestions_->parentWidget()->parentWidget()->hide();
}

QCoro::Task<> UserSearchBarBase::search()
{
    const quint64 generation = ++generation_;
    // The widget can be destroyed while the fetch is waiting, so no member may be touched after
    // the await before this pointer has been checked.
    QPointer<UserSearchBarBase> self(this);
    ++pending_;
    bool ok = true;
    try {
        co_await fetchUsers();
    } catch (...) {
        ok = false;
    }
    if (!self) {
        co_return;
    }
    // Counted down before the generation check, so superseded searches do not stay pending.
    --pending_;
    // If search 1 is still waiting when search 2 starts, generation_ is 2, and the answer to 1 is
    // counted as dropped without a redraw.
    if (generation != generation_) {
        ++dropped_;
        co_return;
    }
    // After a failed fetch this is false, and rebuild then shows the chosen users but no
    // suggestions.
    haveAnswer_ = ok;
    rebuild();
}

void UserSearchBarBase::rebuild()
{
    clearLayout(chosenLayout_);
    bool first = true;
    for (QWidget* tile : buildChosen()) {
        // Lines go between tiles and not around them: three tiles get two lines.
        if (!first) {
            auto* line = new QFrame(chosen_);
            line->setFrameShape(QFrame::HLine);
            chosenLayout_->addWidget(line);
        }
        first = false;
        // The tiles are built without a parent; from here on chosen_ owns them.
        tile->setParent(chosen_);
        chosenLayout_->addWidget(tile);
    }
    // The constructor's stretch went with the cleared layout and is added again below the tiles.
    chosenLayout_->addStretch();

    clearLayout(suggestionLayout_);
    // The chosen tiles are drawn before this test, so they appear even before the first answer.
    if (!haveAnswer_) {
        return;
    }
    first = true;
    // Filters by what the field holds now, which may be more than it held when the search started.
    for (QWidget* tile : buildSuggestions(field_->text())) {
        if (!first) {
            auto* line = new QFrame(suggestions_);
            line->setFrameShape(QFrame::HLine);
            suggestionLayout_->addWidget(line);
        }
        first = false;
        tile->setParent(suggestions_);
        suggestionLayout_->addWidget(tile);
    }
}

QList<UserTile*> UserSearchBarBase::suggestionTiles() const
{
    QList<UserTile*> out;
    for (int i = 0; i < suggestionLayout_->count(); ++i) {
        // The separator lines in the layout are plain frames, for which the cast gives null, so
        // they are skipped.
        if (auto* t = qobject_cast<UserTile*>(suggestionLayout_->itemAt(i)->widget())) {
            out << t;
        }
    }
    return out;
}

QList<UserTile*> UserSearchBarBase::chosenTiles() const
{
    QList<UserTile*> out;
    for (int i = 0; i < chosenLayout_->count(); ++i) {
        // Separators fail the cast, and the closing stretch has no widget at all; both are left
        // out.
        if (auto* t = qobject_cast<UserTile*>(chosenLayout_->itemAt(i)->widget())) {
            out << t;
        }
    }
    return out;
}

ScopeUserSearchBar::ScopeUserSearchBar(const AppServices& services, std::vector<rest::UserRead>* selected,
                                       QWidget* parent)
    : UserSearchBarBase(parent), services_(services), selected_(selected)
{
    // Shows the users already selected before any search has run.
    rebuild();
}

std::vector<rest::UserRead> ScopeUserSearchBar::searchResults(const std::vector<rest::UserRead>& users,
                                                              const QString& query)
{
    std::vector<rest::UserRead> out;
    for (const auto& u : users) {
        // The matches keep the order of `users`; unlike the group variant, nothing is sorted here.
        if (matchesQuery(query, {u->username, u->firstname, u->lastname, u->email})) {
            out.push_back(u);
        }
    }
    return out;
}

// The query is not sent: the users are fetched without it and buildSuggestions filters them
// locally. An exception passes through to search.
QCoro::Task<> ScopeUserSearchBar::fetchUsers()
{
    QPointer<ScopeUserSearchBar> self(this);
    const auto users = services_.server().getUserApi();
    auto reply = co_await users.getUsersApiV2UsersGet();
    if (self) {
        // A reply without data empties the list, so older suggestions do not linger.
        users_ = reply.data ? reply.data->items() : std::vector<rest::UserRead>{};
    }
}

QList<QWidget*> ScopeUserSearchBar::buildSuggestions(const QString& query)
{
    QList<QWidget*> out;
    for (const auto& u : searchResults(users_, query)) {
        // Compared by user name, so a chosen user still counts as chosen when other fields differ
        // from the fetched record.
        const bool chosen = std::any_of(selected_->begin(), selected_->end(),
                                        [&](const rest::UserRead& s) { return s->username == u->username; });
        // Each callback holds its own copy of the user, because the filtered vector of this loop
        // is gone by the time of a click.
        out << new UserTile(
            UserTile::Style::cells, {u->firstname, u->lastname, u->email, u->username}, chosen, true,
            [this, u] {
                selected_->push_back(u);
                rebuild();
            },
            [this, u] {
                const auto it = std::find(selected_->begin(), selected_->end(), u);
                if (it != selected_->end()) {
                    selected_->erase(it);
                } else {
                    // The suggestion's record may be newer than the chosen one: remove by user name then.
                    std::erase_if(*selected_, [&](const rest::UserRead& s) { return s->username == u->username; });
                }
                rebuild();
            });
    }
    return out;
}

QList<QWidget*> ScopeUserSearchBar::buildChosen()
{
    QList<QWidget*> out;
    for (const auto& u : *selected_) {
        // Highlighting is off since every tile here is a chosen one, and without a select callback
        // a tap does nothing.
        out << new UserTile(UserTile::Style::cells, {u->firstname, u->lastname, u->email, u->username}, true, false,
                            nullptr, [this, u] {
                                // The record was copied from this very list, so comparing whole
                                // records finds it. The copy also stays valid when erase shifts
                                // the elements.
                                const auto it = std::find(selected_->begin(), selected_->end(), u);
                                if (it != selected_->end()) {
                                    selected_->erase(it);
                                }
                                rebuild();
                            });
    }
    return out;
}

GroupUserSearchBar::GroupUserSearchBar(const AppServices& services, std::vector<rest::UserReadV3>* selected,
                                       QWidget* parent)
    : UserSearchBarBase(parent), services_(services), selected_(selected)
{
    rebuild();
}

void GroupUserSearchBar::sortByFirstname(std::vector<rest::UserReadV3>& users)
{
    // Case is ignored, so "Anna" comes before "bob". The sort is stable: users with equal first
    // names keep their order and do not swap places between rebuilds.
    std::stable_sort(users.begin(), users.end(), [](const rest::UserReadV3& a, const rest::UserReadV3& b) {
        return a->firstname.toLower() < b->firstname.toLower();
    });
}

std::vector<rest::UserReadV3> GroupUserSearchBar::searchResults(const std::vector<rest::UserReadV3>& users,
                                                                const QString& query)
{
    std::vector<rest::UserReadV3> out;
    for (const auto& u : users) {
        if (matchesQuery(query, {u->sub, u->firstname, u->lastname, u->email})) {
            out.push_back(u);
        }
    }
    // Sorted here as well, so the result is in order even for an unsorted input.
    sortByFirstname(out);
    return out;
}

QCoro::Task<> GroupUserSearchBar::fetchUsers()
{
    QPointer<GroupUserSearchBar> self(this);
    auto users = co_await services_.server().getUsersV3();
    // The fetched list is a local of the coroutine until this check, so nothing is written to a
    // search bar destroyed during the request.
    if (self) {
        sortByFirstname(users);
        users_ = std::move(users);
    }
}

namespace {
UserTile::Content contentOf(const rest::UserReadV3& u)
{
    return {u->firstname, u->lastname, u->email, u->sub};
}
}  // namespace

QList<QWidget*> GroupUserSearchBar::buildSuggestions(const QString& query)
{
    QList<QWidget*> out;
    // Removes the identical record if there is one, otherwise each entry with the same sub, which
    // covers a fetched record that differs from the chosen one. The tiles store copies of this
    // lambda, as it is local to the method.
    auto deselect = [this](const rest::UserReadV3& u) {
        const auto it = std::find(selected_->begin(), selected_->end(), u);
        if (it != selected_->end()) {
            selected_->erase(it);
        } else {
            std::erase_if(*selected_, [&](const rest::UserReadV3& s) { return s->sub == u->sub; });
        }
        rebuild();
    };
    for (const auto& u : searchResults(users_, query)) {
        // The sub decides whether a user is chosen, as the user name does in the scope variant.
        const bool chosen = std::any_of(selected_->begin(), selected_->end(),
                                        [&](const rest::UserReadV3& s) { return s->sub == u->sub; });
        out << new UserTile(
            UserTile::Style::avatar, contentOf(u), chosen, true,
            [this, u] {
                selected_->push_back(u);
                rebuild();
            },
            [deselect, u] { deselect(u); });
    }
    return out;
}

QList<QWidget*> GroupUserSearchBar::buildChosen()
{
    // Sorts the caller's own list in place, so its order changes with every rebuild, including the
    // one in the constructor.
    sortByFirstname(*selected_);
    QList<QWidget*> out;
    for (const auto& u : *selected_) {
        out << new UserTile(UserTile::Style::avatar, contentOf(u), true, false, nullptr, [this, u] {
            const auto it = std::find(selected_->begin(), selected_->end(), u);
            if (it != selected_->end()) {
                selected_->erase(it);
            }
            rebuild();
        });
    }
    return out;
}

UserTile* makeReadOnlyUserTile(const rest::UserReadV3& user, QWidget* parent)
{
    // Unselected and without callbacks, the tile has no remove button, ignores taps, keeps the
    // normal cursor, and lets its text be selected with the mouse.
    return new UserTile(UserTile::Style::avatar, contentOf(user), false, false, nullptr, nullptr, parent);
}

}  // namespace sondrix::ui::admin
