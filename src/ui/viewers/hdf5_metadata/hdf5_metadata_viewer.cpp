/*
 * Shows the metadata of an HDF5 file as one tab per non-empty part, once the file exists on disk.
 * The constructor builds the busy, tabs and message pages and then starts fetch(), a coroutine
 * that asks for the path, waits and looks again until a file is there or the retries run out. A
 * file that is found is loaded through the plot engine and split by metadataTabs(), and showTabs()
 * makes each page through the content factory. showTabs() and showMessage() each set state_,
 * switch the page and emit finished(), so a run ends in one of them unless the widget goes first.
 */
#include "ui/viewers/hdf5_metadata/hdf5_metadata_viewer.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/app_logger.h"
#include "core/delay_timer.h"
#include "plotengine/client/plot_client.h"
#include "plotengine/engine/metadata.h"
#include "rest/http/http_types.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui::viewers {

namespace {

// Strings are taken out directly because dump() would put quotes around them and escape their
// content. Other scalars use their JSON form, so a null reads "null".
QString scalarText(const nlohmann::ordered_json& value)
{
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

// Walks the value depth first; a null parent makes top-level rows. A container row shows its size
// and gets its children by recursion: an object with three members reads "{3}", an array of four
// "[4]", and an empty one has no children. The scalar branch at the end serves only a scalar
// passed in at the top, which becomes a single row without a name.
void addChildren(QTreeWidgetItem* parent, QTreeWidget* tree, const nlohmann::ordered_json& value)
{
    auto add = [&](const QString& key, const nlohmann::ordered_json& child) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, key);
        if (child.is_structured()) {
            item->setText(1, child.is_array() ? QStringLiteral("[%1]").arg(child.size())
                                              : QStringLiteral("{%1}").arg(child.size()));
            addChildren(item, tree, child);
        } else {
            item->setText(1, scalarText(child));
        }
    };
    if (value.is_object()) {
        for (const auto& [key, child] : value.items()) {
            add(QString::fromStdString(key), child);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            add(QString::number(i), value[i]);
        }
    } else {
        add(QString(), value);
    }
}

}  // namespace

QWidget* metadataTree(const nlohmann::ordered_json& value, QWidget* parent)
{
    auto* tree = new QTreeWidget(parent);
    tree->setColumnCount(2);
    tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    addChildren(nullptr, tree, value);
    // Opens the top-level rows only, so deeper levels stay folded until the user expands them.
    tree->expandToDepth(0);
    return tree;
}

std::vector<std::pair<QString, nlohmann::ordered_json>> metadataTabs(const plotengine::HDF5MetaData& data)
{
    std::vector<std::pair<QString, nlohmann::ordered_json>> tabs;
    // Holds pointers so that only the parts which become tabs are copied. The order here is the
    // tab order.
    const std::pair<QString, const nlohmann::ordered_json*> parts[] = {
        {QStringLiteral("snapshot"), &data.snapshot},
        {QStringLiteral("attributes"), &data.attributes},
        {QStringLiteral("H5Info"), &data.h5Info},
    };
    for (const auto& [name, part] : parts) {
        // For this JSON type, null and containers without elements count as empty, so such parts
        // get no tab.
        if (!part->empty()) {
            tabs.emplace_back(name, *part);
        }
    }
    return tabs;
}

namespace {

MetadataFileFetch fetchOfPath(const QString& localPath)
{
    // The empty function returned here is what fetch() recognises as no file selected.
    if (localPath.isEmpty()) {
        return {};
    }
    // The lambda is itself a coroutine, and its captured path lives in the closure, not in the
    // coroutine frame. The closure must therefore outlive the task; fetch() sees to this with a
    // local copy.
    return [localPath]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(localPath); };
}

}  // namespace

Hdf5MetadataViewer::Hdf5MetadataViewer(const QString& localPath, QWidget* parent, int retryDelayMs,
                                       MetadataContentFactory content)
    : Hdf5MetadataViewer(fetchOfPath(localPath), parent, retryDelayMs, std::move(content))
{
}

Hdf5MetadataViewer::Hdf5MetadataViewer(MetadataFileFetch fetchFile, QWidget* parent, int retryDelayMs,
                                       MetadataContentFactory content)
    : QWidget(parent), fetchFile_(std::move(fetchFile)), retryDelayMs_(retryDelayMs), content_(std::move(content))
{
    stack_ = new QStackedLayout(this);
    // Added first, so this page is current until showTabs() or showMessage() switches away.
    auto* busyBox = new QWidget;
    auto* busyLayout = new QVBoxLayout(busyBox);
    auto* busy = new QProgressBar;
    // An equal minimum and maximum of zero puts the bar in Qt's indeterminate busy mode.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(120);
    busyLayout->addWidget(busy, 0, Qt::AlignCenter);
    stack_->addWidget(busyBox);

    tabs_ = new QTabWidget;
    setTextRole(tabs_->tabBar(), TextRole::tabTitle);
    tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { padding-top: 10px; padding-bottom: 10px; }"));
    stack_->addWidget(tabs_);

    message_ = new QLabel;
    // Error text can contain angle brackets; plain text keeps the label from reading them as
    // markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    stack_->addWidget(message_);

    // Has to come last: without a fetch function it calls showMessage() before returning, which
    // needs the stack and the label.
    fetch();
}

QStringList Hdf5MetadataViewer::tabNames() const
{
    QStringList names;
    for (int i = 0; i < tabs_->count(); ++i) {
        names << tabs_->tabText(i);
    }
    return names;
}

QString Hdf5MetadataViewer::message() const
{
    // The label's text counts only in the two states that display it; in the others the result is
    // empty.
    return state_ == State::failed || state_ == State::noFile ? message_->text() : QString();
}

// Adds to tabs_ without clearing it, so it is meant to run once per viewer. An empty list is valid
// and gives an empty tab page in the shown state.
void Hdf5MetadataViewer::showTabs(const std::vector<std::pair<QString, nlohmann::ordered_json>>& tabs)
{
    for (const auto& [name, value] : tabs) {
        tabs_->addTab(content_(value, tabs_), name);
    }
    state_ = State::shown;
    stack_->setCurrentWidget(tabs_);
    emit finished();
}

void Hdf5MetadataViewer::showMessage(State state, const QString& text)
{
    state_ = state;
    message_->setText(text);
    stack_->setCurrentWidget(message_);
    emit finished();
}

QCoro::Task<> Hdf5MetadataViewer::fetch()
{
    const QPointer<Hdf5MetadataViewer> self(this);
    // Without a version there is nothing to wait for.
    if (!fetchFile_) {
        showMessage(State::noFile, QStringLiteral("No file selected. To see a file's metadata please select a file."));
        co_return;
    }
    // The copy in the frame keeps the closure and its captures alive while the fetch is suspended,
    // even if the widget is destroyed meanwhile.
    const MetadataFileFetch fetchFile = fetchFile_;
    const int delay = retryDelayMs_;
    try {
        while (true) {
            // Each look fetches the version again, so a download that finished meanwhile is seen.
            const std::optional<QString> path = co_await fetchFile();
            if (!self) {
                co_return;
            }
            // A missing path, a path that does not exist and a directory all count as not there
            // yet and lead to another wait.
            if (path && QFileInfo(*path).isFile()) {
                const QString file = *path;
                const plotengine::HDF5MetaData meta = co_await plotengine::loadHDF5MetaData(file);
                // Loading is a second wait, so the widget is tested again before its tabs are
                // filled.
                if (self) {
                    self->showTabs(metadataTabs(meta));
                }
                co_return;
            }
            // retries_ counts the waits, not the looks: with a limit of 3, the fourth unsuccessful
            // look gives up.
            if (self->retries_ >= kMaxRetries) {
                core::logger().error(
                    QStringLiteral("Max retries for reading hdf5 file for getting metadatada reached. File still does "
                                   "not exist: ") +
                    path.value_or(QStringLiteral("null")));
                // Giving up shows the empty tab page, not the message page; the reason goes to the
                // log only.
                self->showTabs({});
                co_return;
            }
            ++self->retries_;
            const std::chrono::milliseconds wait(delay);
            co_await core::sleepFor(wait);
            if (!self) {
                co_return;
            }
        }
    } catch (...) {
        // An exception ends the run without a further retry, whether it came from fetching,
        // loading or building the tabs. It is logged even if the widget has gone; only the message
        // page needs the widget.
        const QString error = rest::http::describeException(std::current_exception());
        core::logger().error(error + QStringLiteral("\n"), std::nullopt, core::StackTrace::capture());
        if (self) {
            self->showMessage(State::failed, QStringLiteral("Error: ") + error);
        }
    }
}

}  // namespace sondrix::ui::viewers
