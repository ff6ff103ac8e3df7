#pragma once
// The choice controls of the administration dialogs. None of them calls the server to change anything: each
// edits a list or a value that its dialog owns and applies on submission.
// - CheckListSelector: a drop-down button whose menu holds a search field and check entries; the current
//   choice shows as chips under it. ScopeMultiSelection and GroupMultiSelectionDropdown are its two uses.
// - SchemaDropDownWidget: one metadata schema or none.
// - UserSelectionSearch: a search field whose suggestions come from a fresh fetch, debounced, the newest
//   answer winning; the chosen users are listed under it. Two kinds of row: UserTileSearchBar-style cells
//   (scope dialog, version-2 users) and UserTileV3 with its avatar (group dialog, version-3 users).
// THREADING: main thread only (widgets).
#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "core/delay_timer.h"
#include "rest/model/all_models.h"
#include "ui/widgets/app_services.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;

namespace sondrix::ui {
class FlowLayout;
}

namespace sondrix::ui::admin {

struct CheckOption {
    QString id;
    QString label;
    bool locked = false;  // shown greyed; can be neither chosen nor removed here
};

class CheckListSelector : public QWidget {
    Q_OBJECT
public:
    // `selected` belongs to the caller and is changed in place; it must outlive this control.
    CheckListSelector(QString hint, QString searchHint, QStringList* selected, std::vector<CheckOption> options,
                      QWidget* parent = nullptr);

    QPushButton* button() const { return button_; }
    bool isMenuOpen() const;
    void setMenuOpen(bool open);
    QLineEdit* menuSearch() const { return search_; }
    // The labels of the entries the menu shows, with their check state.
    QStringList menuEntries() const;
    // Taps the shown entry with that label.
    void tapEntry(const QString& label);
    QStringList chipLabels() const;
    // Removes the chip with that label by its close icon; false when it has none.
    bool removeChip(const QString& label);

signals:
    void selectionChanged();

private:
    void toggle(const QString& id);
    void rebuildMenu();
    void rebuildChips();
    const CheckOption* option(const QString& id) const;

    QStringList* selected_;
    std::vector<CheckOption> options_;
    QPushButton* button_;
    QFrame* menu_;
    QLineEdit* search_;
    QListWidget* list_;
    QWidget* chips_;
    FlowLayout* chipLayout_;
};

// The scopes chosen for a user or a group, by uid.
CheckListSelector* makeScopeMultiSelection(QStringList* selectedScopeUids, const std::vector<rest::ScopeReadV3>& all,
                                           QWidget* parent);
// The groups chosen, by uid; federated groups are marked and, when `lockFederatedGroups`, locked.
CheckListSelector* makeGroupMultiSelection(QStringList* selectedGroupUids, const std::vector<rest::UserGroupRead>& all,
                                           bool lockFederatedGroups, QWidget* parent);

struct SchemaDropdownItem {
    QString name;
    QString uuid;
    bool operator==(const SchemaDropdownItem&) const = default;
};

class SchemaDropDownWidget : public QWidget {
    Q_OBJECT
public:
    // `selected` belongs to the caller; it is left as it is until the user chooses an entry.
    SchemaDropDownWidget(std::optional<SchemaDropdownItem>* selected, std::optional<QString> currentSchemaUuid,
                         const std::vector<rest::SchemaReadV3>& schemas, QWidget* parent = nullptr);
    QComboBox* combo() const { return combo_; }

private:
    std::optional<SchemaDropdownItem>* selected_;
    QComboBox* combo_;
};

// One user row: a table of cells (scope dialog) or an avatar with the name and the address (group dialog).
class UserTile : public QFrame {
    Q_OBJECT
public:
    struct Content {
        QString firstname;
        QString lastname;
        std::optional<QString> email;
        QString id;  // user name or sub
    };
    enum class Style { cells, avatar };
    UserTile(Style style, const Content& content, bool selected, bool highlight, std::function<void()> onSelected,
             std::function<void()> onDeselected, QWidget* parent = nullptr);
    static QString initials(const QString& firstname, const QString& lastname);
    QString id() const { return id_; }
    bool hasRemoveButton() const { return remove_ != nullptr; }
    void removeClicked();
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void addCells(QHBoxLayout* layout, const Content& content, bool accent);
    void addCard(QHBoxLayout* layout, const Content& content, bool highlighted);

    QString id_;
    bool selected_;
    std::function<void()> onSelected_;
    QPushButton* remove_ = nullptr;
};

class UserSearchBarBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 250;
    explicit UserSearchBarBase(QWidget* parent = nullptr);

    QLineEdit* searchField() const { return field_; }
    bool isSearchOpen() const;
    void openSearch();
    void closeSearch();
    QList<UserTile*> suggestionTiles() const;
    QList<UserTile*> chosenTiles() const;
    // Fetches in progress.
    int pendingFetches() const { return pending_; }
    // The number of answers that were dropped because a newer search had started.
    int droppedAnswers() const { return dropped_; }

protected:
    // Fetches the users afresh and keeps them; throws on failure.
    virtual QCoro::Task<> fetchUsers() = 0;
    virtual QList<QWidget*> buildSuggestions(const QString& query) = 0;
    virtual QList<QWidget*> buildChosen() = 0;
    // Rebuilds the chosen list and the suggestions from the users kept.
    void rebuild();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> search();
    QLineEdit* field_;
    QWidget* suggestions_;
    QVBoxLayout* suggestionLayout_;
    QWidget* chosen_;
    QVBoxLayout* chosenLayout_;
    core::DelayTimer debounce_;
    quint64 generation_ = 0;
    bool haveAnswer_ = false;
    int pending_ = 0;
    int dropped_ = 0;
};

// The scope dialog's user search over the version-2 user list; a suggestion counts as chosen by user name.
class ScopeUserSearchBar : public UserSearchBarBase {
    Q_OBJECT
public:
    // `selected` belongs to the caller and is changed in place.
    ScopeUserSearchBar(const AppServices& services, std::vector<rest::UserRead>* selected, QWidget* parent = nullptr);
    static std::vector<rest::UserRead> searchResults(const std::vector<rest::UserRead>& users, const QString& query);

protected:
    QCoro::Task<> fetchUsers() override;
    QList<QWidget*> buildSuggestions(const QString& query) override;
    QList<QWidget*> buildChosen() override;

private:
    AppServices services_;
    std::vector<rest::UserRead>* selected_;
    std::vector<rest::UserRead> users_;
};

// The group dialog's member search over every version-3 user, sorted by first name; chosen by sub.
class GroupUserSearchBar : public UserSearchBarBase {
    Q_OBJECT
public:
    GroupUserSearchBar(const AppServices& services, std::vector<rest::UserReadV3>* selected, QWidget* parent = nullptr);
    static std::vector<rest::UserReadV3> searchResults(const std::vector<rest::UserReadV3>& users,
                                                       const QString& query);
    static void sortByFirstname(std::vector<rest::UserReadV3>& users);

protected:
    QCoro::Task<> fetchUsers() override;
    QList<QWidget*> buildSuggestions(const QString& query) override;
    QList<QWidget*> buildChosen() override;

private:
    AppServices services_;
    std::vector<rest::UserReadV3>* selected_;
    std::vector<rest::UserReadV3> users_;
};

// A read-only tile of a version-3 user (a federated group's members).
UserTile* makeReadOnlyUserTile(const rest::UserReadV3& user, QWidget* parent);

}  // namespace sondrix::ui::admin
