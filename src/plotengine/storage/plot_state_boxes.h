#pragma once
// The plot-state store folder and its three box files, opened once at start-up and kept open for the run.
// THREADING: main thread only; initStorage completes before the plot engine's worker starts.
#include <memory>
#include <stdexcept>
#include <vector>

#include <QFile>
#include <QFuture>
#include <QString>
#include <QStringList>

namespace sondrix::plotengine {

class BoxStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* plotStatesDataBox = "NetCDF4PlotStatesData";
inline constexpr const char* plotStatesOverviewBox = "NetCDF4PlotStatesOverview";
inline constexpr const char* plotSettingsBox = "netCDF4Settings";

class PlotStateBoxes {
public:
    static PlotStateBoxes& instance();

    // The three box names, in the order they are opened.
    static QStringList boxNames();
    // The file of a box inside the store folder.
    static QString boxFilePath(const QString& folder, const QString& boxName);

    // Creates the folder when missing and opens every box file (created empty when missing). Throws
    // BoxStoreError naming the first box that cannot be opened; nothing stays open then.
    void open(const QString& folder);
    void close();

    bool isOpen() const { return !files_.empty(); }
    const QString& folder() const { return folder_; }

private:
    QString folder_;
    std::vector<std::unique_ptr<QFile>> files_;
};

// Points the store at `folder` and opens its boxes; the future fails with BoxStoreError when one cannot be
// opened.
QFuture<void> initStorage(const QString& folder);

}  // namespace sondrix::plotengine
