#pragma once
// The seven pages of the home page and which of them a role sees.
// THREADING: main thread only (widgets).
#include <map>
#include <optional>
#include <vector>

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "datasets/opened_datasets_notifier.h"
#include "rest/model/enums.h"
#include "ui/widgets/app_services.h"

namespace sondrix::ui {

struct Page {
    QString title;
    QIcon icon;
    QPointer<QWidget> view;
};

enum class PageId { browser, scopeMgmt, schemaMgmt, usersAndGroupsMgmt, GroupsMgmt, logs, userMe };

// The pages of a role, in order ("user" and no role: browser and account).
std::vector<PageId> pagesForRole(std::optional<rest::Role> role);

// Each page is built on first use and then the same object for as long as this holder lives.
// The pages get `services`; the browser page opens datasets into its open tabs.
class SondrixPages {
public:
    explicit SondrixPages(const AppServices& services) : services_(services), opened_(services.openedDatasets) {}

    Page page(PageId id);
    static QString title(PageId id);

private:
    AppServices services_;
    std::map<PageId, Page> built_;
    QPointer<datasets::OpenedDatasetsNotifier> opened_;
};

}  // namespace sondrix::ui
