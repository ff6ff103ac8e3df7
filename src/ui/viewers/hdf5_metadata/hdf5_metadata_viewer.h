#pragma once
// The metadata side panel of a data file: the version is fetched (downloaded when needed), the plot engine
// reads the file's metadata tree on its worker and the panel shows its non-empty parts ("snapshot",
// "attributes", "H5Info") as tabs of browsable trees. A fetch that ends without a file on disk (a download
// finishing, a file being written) is made again every retry interval, at most ten more times; a failed
// fetch shows its error.
// THREADING: main thread only; the file is read on the plot engine's worker.
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

class QTabWidget;
class QLabel;
class QStackedLayout;

namespace sondrix::plotengine {
struct HDF5MetaData;
}

namespace sondrix::ui::viewers {

// Shows one tab's value; the default is a read-only tree of keys and values.
using MetadataContentFactory = std::function<QWidget*(const nlohmann::ordered_json& value, QWidget* parent)>;
QWidget* metadataTree(const nlohmann::ordered_json& value, QWidget* parent);

// The tabs in order, each only when its part has entries.
std::vector<std::pair<QString, nlohmann::ordered_json>> metadataTabs(const plotengine::HDF5MetaData& data);

// Fetches the version's file, downloading it when needed: its local path, or none when it has none. A
// failed download throws.
using MetadataFileFetch = std::function<QCoro::Task<std::optional<QString>>()>;

class Hdf5MetadataViewer : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, failed, noFile, shown };

    static constexpr int kMaxRetries = 10;

    // Without a fetch there is no version: the text for no selected file is shown.
    explicit Hdf5MetadataViewer(MetadataFileFetch fetchFile, QWidget* parent = nullptr, int retryDelayMs = 2000,
                                MetadataContentFactory content = metadataTree);
    // A file already on disk (or expected there); an empty path means no version.
    explicit Hdf5MetadataViewer(const QString& localPath, QWidget* parent = nullptr, int retryDelayMs = 2000,
                                MetadataContentFactory content = metadataTree);

    State state() const { return state_; }
    QStringList tabNames() const;
    QString message() const;
    int retries() const { return retries_; }

signals:
    void finished();

private:
    QCoro::Task<> fetch();
    void showTabs(const std::vector<std::pair<QString, nlohmann::ordered_json>>& tabs);
    void showMessage(State state, const QString& text);

    MetadataFileFetch fetchFile_;
    int retryDelayMs_;
    MetadataContentFactory content_;
    State state_ = State::loading;
    int retries_ = 0;
    QStackedLayout* stack_;
    QTabWidget* tabs_;
    QLabel* message_;
};

}  // namespace sondrix::ui::viewers
