#pragma once
// The group list and the group dialog. The list shows every group, newest first, filtered live by name or
// description; the dialog edits a group's name, description, members and scopes, shows a federated group's
// name, description and members read-only, and deletes a group after a confirmation.
// THREADING: main thread only (widgets).
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QWidget>

#include "rest/model/all_models.h"
#include "ui/admin/admin_list.h"
#include "ui/admin/group_dialog_controller.h"
#include "ui/widgets/app_services.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace sondrix::ui::admin {

class LoadView;

std::vector<int> groupColumnWidths();
QStringList groupCells(const rest::UserGroupRead& group);

class GroupManagementPage : public QWidget {
    Q_OBJECT
public:
    explicit GroupManagementPage(const AppServices& services, QWidget* parent = nullptr);
    AdminList<rest::UserGroupRead>& list() { return list_; }
    LoadView* listView() const { return view_; }
    QLineEdit* searchField() const { return search_; }
    void updateGroupList();

private:
    void showList();
    void openItem(std::optional<rest::UserGroupRead> item);
    AppServices services_;
    AdminList<rest::UserGroupRead> list_;
    QLineEdit* search_;
    LoadView* view_;
    std::vector<int> widths_;
};

class GroupDialog : public QDialog {
    Q_OBJECT
public:
    GroupDialog(const AppServices& services, std::optional<rest::UserGroupRead> group,
                std::function<void()> onSubmitted, QWidget* parent);
    GroupDialogController& controller() { return *controller_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* deleteButton() const { return delete_; }
    QWidget* scopeSection() const { return scopeSection_; }
    // True until the members and the scopes have loaded.
    bool isLoading() const { return membersPending_ || scopesPending_; }

private:
    QCoro::Task<> start();
    QCoro::Task<> loadScopes();
    void buildForm();
    void addFederatedInfo();
    void addEditableFields();
    QWidget* buildMemberArea(bool federated);
    void rebuildScopeSection();
    QCoro::Task<> onSubmitClicked();
    QCoro::Task<> onDeleteClicked();

    std::shared_ptr<GroupDialogController> controller_;
    std::function<void()> onSubmitted_;
    QStackedWidget* content_;
    QWidget* form_;
    QVBoxLayout* formLayout_;
    QWidget* scopeSection_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* submit_;
    bool membersPending_ = true;
    bool scopesPending_ = true;
    std::optional<QString> scopeError_;
};

void openAddGroupDialog(const AppServices& services, QWidget* context, std::function<void()> onSubmitted,
                        std::optional<rest::UserGroupRead> group);

}  // namespace sondrix::ui::admin
