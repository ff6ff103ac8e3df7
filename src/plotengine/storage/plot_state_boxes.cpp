/*
 * Keeps a fixed set of box files open in one folder, behind a single process-wide object. Opening
 * first drops whatever was open, then checks or creates the folder, then opens the files in list
 * order. The free function runs that open synchronously and turns an exception into a failed
 * future, so the future it returns is already finished.
 */
#include "plotengine/storage/plot_state_boxes.h"

#include <exception>

#include <QDir>
#include <QFileInfo>
#include <QPromise>

namespace sondrix::plotengine {

PlotStateBoxes& PlotStateBoxes::instance()
{
    static PlotStateBoxes boxes;
    return boxes;
}

QStringList PlotStateBoxes::boxNames()
{
    return {QString::fromLatin1(plotStatesDataBox), QString::fromLatin1(plotStatesOverviewBox),
            QString::fromLatin1(plotSettingsBox)};
}

QString PlotStateBoxes::boxFilePath(const QString& folder, const QString& boxName)
{
    return QDir(folder).filePath(boxName + QStringLiteral(".box"));
}

void PlotStateBoxes::open(const QString& folder)
{
    // The previous files are released before the new folder is tried, so a failed open leaves the
    // object closed, not on the old folder.
    close();
    const QFileInfo info(QDir::cleanPath(folder));
    if (info.exists() && !info.isDir()) {
        throw BoxStoreError("The plot-state store folder is not a folder: " + folder.toStdString());
    }
    if (!QDir().mkpath(folder)) {
        throw BoxStoreError("Cannot create the plot-state store folder: " + folder.toStdString());
    }
    // Handles gather in a local vector, so a throw at the second file closes the first and files_
    // stays empty.
    std::vector<std::unique_ptr<QFile>> opened;
    for (const QString& name : boxNames()) {
        auto file = std::make_unique<QFile>(boxFilePath(folder, name));
        // Append mode: an existing box keeps every frame it holds.
        if (!file->open(QIODevice::ReadWrite | QIODevice::Append)) {
            throw BoxStoreError("Cannot open the box \"" + name.toStdString() + "\" at " +
                                file->fileName().toStdString() + ": " + file->errorString().toStdString());
        }
        opened.push_back(std::move(file));
    }
    folder_ = folder;
    files_ = std::move(opened);
}

void PlotStateBoxes::close()
{
    files_.clear();
    folder_.clear();
}

QFuture<void> initStorage(const QString& folder)
{
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    try {
        PlotStateBoxes::instance().open(folder);
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
    return future;
}

}  // namespace sondrix::plotengine
