/*
 * Declares the widgets for managing accounts and the free functions that turn a user into table
 * cells and match it against a search. The page owns the list state and reacts to its changes by
 * redrawing; the dialog leaves values and requests to a controller and keeps only widgets and load
 * state. Both get their services when constructed.
 */
#pragma once
// The users-and-groups page (two tabs: the user list and the group list), the user list and the user
// dialog. The list shows every account, newest first, filtered live by the search text; a row opens the
// dialog for that user, the add button opens it for a new one, and each successful change refreshes it.
// THREADING: main thread only (widgets).
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QWidget>

#include "rest/model/all_models.h"
#include "ui/admin/admin_list.h"
#include "ui/admin/user_dialog_controller.h"
#include "ui/widgets/app_services.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace sondrix::ui::admin {

class LoadView;

std::vector<int> userColumnWidths();
QStringList userCells(const rest::UserReadV3& user);
bool userMatches(const rest::UserReadV3& user, const QString& query);

class UserManagementPage : public QWidget {
    Q_OBJECT
public:
    explicit UserManagementPage(const AppServices& services, QWidget* parent = nullptr);
    // Gives out the page's own list by reference, so changes made through it show on the page.
    AdminList<rest::UserReadV3>& list() { return list_; }
    LoadView* listView() const { return view_; }
    QLineEdit* searchField() const { return search_; }
    void updateUserList();

private:
    void showList();
    void openItem(std::optional<rest::UserReadV3> item);
    AppServices services_;
    AdminList<rest::UserReadV3> list_;
    QLineEdit* search_;
    LoadView* view_;
    std::vector<int> widths_;
};

class UsersAndGroupsManagementPage : public QWidget {
    Q_OBJECT
public:
    explicit UsersAndGroupsManagementPage(const AppServices& services, QWidget* parent = nullptr);
    QTabWidget* tabs() const { return tabs_; }

private:
    QTabWidget* tabs_;
};

class UserDialog : public QDialog {
    Q_OBJECT
public:
    UserDialog(const AppServices& services, std::optional<rest::UserReadV3> user, std::function<void()> onSubmitted,
               QWidget* parent);
    // The reference is good only as long as something holds the controller; a closed dialog may
    // already have released it.
    UserDialogController& controller() { return *controller_; }
    // Null for a label that this mode lacks, such as Password when editing.
    QLineEdit* field(const QString& label) const;
    // Empty both when the field has no error and when no field has that label.
    QString fieldError(const QString& label) const;
    QComboBox* roleBox() const { return role_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* deleteButton() const { return delete_; }
    QWidget* scopeSection() const { return scopeSection_; }
    QWidget* groupSection() const { return groupSection_; }
    // Turns false when the load ends, whether it succeeded or failed.
    bool scopesLoading() const { return scopesPending_; }
    bool groupsLoading() const { return groupsPending_; }

private:
    QWidget* buildForm(QWidget* scroll);
    void addRoleBox(QWidget* form);
    QLineEdit* addField(QVBoxLayout* layout, const QString& label, QString* value, bool password = false);
    QCoro::Task<> loadScopes();
    QCoro::Task<> loadGroups();
    void rebuildScopeSection();
    void rebuildGroupSection();
    QCoro::Task<> onSubmitClicked();
    QCoro::Task<> onDeleteClicked();

    // Shared, not unique: running loads and requests hold their own copy and may outlast the
    // dialog.
    std::shared_ptr<UserDialogController> controller_;
    std::function<void()> onSubmitted_;
    // Pairs an input with the error label below it. The input's object name is its label text and
    // serves as the key.
    QList<QPair<QLineEdit*, QLabel*>> fields_;
    QComboBox* role_;
    QWidget* scopeSection_;
    QWidget* groupSection_;
    QPushButton* delete_ = nullptr;
    QPushButton* submit_;
    // Both flags start true because the constructor draws the scope section before its load
    // begins.
    bool scopesPending_ = true;
    bool groupsPending_ = true;
    // Set only by a failed scope load. Its presence selects the error view; the text shown there
    // is fixed.
    std::optional<QString> scopeError_;
};

void openAddUserDialog(const AppServices& services, QWidget* context, std::function<void()> onSubmitted,
                       std::optional<rest::UserReadV3> user);

}  // namespace sondrix::ui::admin
