#pragma once
// The scope administration page and its scope dialog. The page lists every scope of the version-2 list,
// newest first, filtered live by the search text; a row opens the dialog for that scope, the add button
// opens it for a new one, and every submission refreshes the list.
// THREADING: main thread only (widgets).
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QWidget>

#include "rest/model/all_models.h"
#include "ui/admin/admin_list.h"
#include "ui/admin/scope_dialog_controller.h"
#include "ui/widgets/app_services.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace sondrix::ui::admin {

class LoadView;

std::vector<int> scopeColumnWidths();
QStringList scopeCells(const rest::ScopeReadWithUsers& scope);

class ScopeManagementPage : public QWidget {
    Q_OBJECT
public:
    explicit ScopeManagementPage(const AppServices& services, QWidget* parent = nullptr);
    AdminList<rest::ScopeReadWithUsers>& list() { return list_; }
    LoadView* listView() const { return view_; }
    QLineEdit* searchField() const { return search_; }
    void updateScopesList();

private:
    void showList();
    void openItem(std::optional<rest::ScopeReadWithUsers> item);
    AppServices services_;
    AdminList<rest::ScopeReadWithUsers> list_;
    QLineEdit* search_;
    LoadView* view_;
    std::vector<int> widths_;
};

class ScopeDialog : public QDialog {
    Q_OBJECT
public:
    ScopeDialog(const AppServices& services, std::optional<rest::ScopeReadWithUsers> scope,
                std::function<void()> onSubmitted, QWidget* parent);
    ScopeDialogController& controller() { return *controller_; }
    QPushButton* submitButton() const { return submit_; }
    QComboBox* resourceBox() const { return resources_; }
    QComboBox* bucketBox() const { return buckets_; }
    // True while the fresh read, the resources, the buckets or the schemas are still waiting.
    bool isLoading() const { return pendingLoads_ > 0; }

private:
    QCoro::Task<> start();
    QCoro::Task<> loadResources();
    QCoro::Task<> loadBuckets();
    QCoro::Task<> loadSchemas();
    QCoro::Task<> loadGroups();
    QCoro::Task<> onSubmitClicked();
    void buildForm(const std::optional<rest::ScopeReadWithUsers>& fresh);
    void addStorageRows(const std::optional<rest::ScopeReadWithUsers>& fresh);
    // Fill the resource / bucket row with the loaded choice, or its error.
    void showResources(const std::optional<std::vector<rest::S3ResourceRead>>& result);
    void showBuckets(const std::optional<std::vector<rest::S3BucketRead>>& result,
                     const rest::S3ResourceRead& resource);
    void rebuildGroups();

    client::ApiClient& api() const { return controller_->services().server(); }

    std::shared_ptr<ScopeDialogController> controller_;
    std::function<void()> onSubmitted_;
    QPointer<QWidget> page_;
    QStackedWidget* content_;
    QWidget* form_ = nullptr;
    QVBoxLayout* formLayout_ = nullptr;
    QComboBox* resources_ = nullptr;
    QComboBox* buckets_ = nullptr;
    QWidget* resourceRow_ = nullptr;
    QWidget* bucketRow_ = nullptr;
    QWidget* schemaBox_ = nullptr;
    QWidget* groupBox_ = nullptr;
    QPushButton* submit_;
    std::vector<rest::S3ResourceRead> resourceList_;
    std::vector<rest::S3BucketRead> bucketList_;
    std::optional<std::vector<rest::SchemaReadV3>> schemas_;
    bool formBuilt_ = false;
    int pendingLoads_ = 0;
    quint64 bucketGeneration_ = 0;
};

void openAddScopeDialog(const AppServices& services, QWidget* context, std::function<void()> onSubmitted,
                        std::optional<rest::ScopeReadWithUsers> scope);

}  // namespace sondrix::ui::admin
