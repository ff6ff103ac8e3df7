#pragma once
// The top of an opened dataset's panel: the name (renamed in place: server first, then the local row), the
// collection time, the schema warning, the like, edit, "Save.." and "Copy.." controls, the live-plot switch
// in the live tab, and the collapsible information rows. Links in the description open only for http, https
// and mailto. The panel hands over the parts it owns (selected file, live flag, list state, refreshes);
// without them the header refreshes the dataset view itself.
// THREADING: main thread only (widgets; renames and likes are coroutines on the main thread).
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "browser/dataset_db.h"
#include "browser/ds_list_notifier.h"
#include "ui/widgets/app_services.h"

class QLabel;
class QTextBrowser;
class QToolButton;
class QVBoxLayout;

namespace sondrix::ui {
class EditableTextWidget;
}

namespace sondrix::ui::opened {

// "key: value" of every attribute, priority keys first, joined by " | ".
QString attributeLineText(const browser::DatasetDB& dataset, const QStringList& priorityKeys);
// `dataset.collected` in local time: "Sun, 27-12-26 - 14:05:09".
QString collectionTimeText(const browser::DatasetDB& dataset);
// The information rows (label, value) in their order; the description as plain text.
std::vector<std::pair<QString, QString>> infoRows(const browser::DatasetDB& dataset, const QStringList& priorityKeys);
// Plain text as HTML with web and e-mail addresses as links (web addresses shown without their scheme).
QString linkifiedHtml(const QString& text);
// Only these links leave the application.
bool isOpenableLink(const QUrl& link);

// Hands a link to the system; tests replace it. False when it could not be opened.
using LinkOpener = std::function<bool(const QUrl&)>;
void setHeaderLinkOpener(LinkOpener opener);

// The switch "Switch to live tab when new live plot", drawn at 70 % of its size; it stores its value at once.
class LivePlotSettingsWidget : public QAbstractButton {
    Q_OBJECT
public:
    explicit LivePlotSettingsWidget(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DatasetHeader : public QWidget {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<>()>;

    // Renames, favourites and edits save through `services`.
    DatasetHeader(const AppServices& services, browser::DatasetDBPtr dataset, QWidget* parent = nullptr);

    const browser::DatasetDBPtr& dataset() const { return dataset_; }
    // What the panel shows and owns; each rebuilds the header.
    void setSelectedFile(std::shared_ptr<browser::FileDB> file);
    void setLive(bool live);
    void setDatasetList(browser::DsListNotifier* list);
    // The panel's refreshes of its dataset; by default the view re-reads both sides itself.
    void setRefreshers(Refresh remote, Refresh local);

    void rebuild();
    bool isInfoExpanded() const { return infoExpanded_; }
    void setInfoExpanded(bool expanded);

    QCoro::Task<> onDatasetNameChanged(QString text);
    QCoro::Task<> onLikeClicked();
    void onEditClicked();
    // Opens an openable link, logging "Could not launch <link>" when that fails; others are refused.
    void openLink(const QUrl& link);

    EditableTextWidget* nameEditor() const { return name_; }
    QLabel* collectionTime() const { return collected_; }
    QToolButton* likeButton() const { return like_; }
    QToolButton* editButton() const { return edit_; }
    QToolButton* saveButton() const { return save_; }
    QToolButton* copyButton() const { return copy_; }
    QToolButton* expandButton() const { return expand_; }
    LivePlotSettingsWidget* liveSwitch() const { return liveSwitch_; }
    // The collapsed attribute line, or the expanded rows.
    QLabel* attributeLine() const { return attributeLine_; }
    QTextBrowser* infoView() const { return info_; }

signals:
    // The dataset changed through the header (rename, like, edit): the panel rebuilds what it shows of it.
    void datasetChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildTopRow(QWidget* parent);
    // The name, renamed in place, and the collection time above a divider.
    QWidget* buildTitleColumn(QWidget* row);
    QToolButton* buildCopyButton(QWidget* row);
    QWidget* buildInfoRow(QWidget* parent);
    void fitInfoHeight();
    QCoro::Task<> runSaveEntry(QString value);
    QCoro::Task<> refreshAfterEdit();
    QCoro::Task<> refreshRemote();
    QCoro::Task<> refreshLocal();

    AppServices services_;
    browser::DatasetDBPtr dataset_;
    std::shared_ptr<browser::FileDB> selectedFile_;
    QPointer<browser::DsListNotifier> list_;
    Refresh refreshRemote_;
    Refresh refreshLocal_;
    bool live_ = false;
    bool infoExpanded_ = false;

    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    EditableTextWidget* name_ = nullptr;
    QLabel* collected_ = nullptr;
    QToolButton* like_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* save_ = nullptr;
    QToolButton* copy_ = nullptr;
    QToolButton* expand_ = nullptr;
    LivePlotSettingsWidget* liveSwitch_ = nullptr;
    QLabel* attributeLine_ = nullptr;
    QTextBrowser* info_ = nullptr;
};

// The factory the dataset panel takes for its header.
QWidget* makeDatasetHeader(const AppServices& services, browser::DatasetDBPtr dataset, QWidget* parent);

}  // namespace sondrix::ui::opened
