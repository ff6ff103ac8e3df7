/*
 * Copies the files of one dataset from their local storage into a folder of its own below the
 * user's Downloads. onItemSelected prepares that folder and routes the chosen menu value to
 * saveCurrent or saveMany. Both ask getFileFromDisk for a local path, let exportTargetPath check
 * the target name and then copy on a worker thread, while SaveProgress shows how far they are.
 * Batch names are settled by resolveFilesForExport before the first copy starts. The coroutines
 * copy the members they need before their first wait, because the object may be gone when they
 * resume.
 */
#include "ui/opened/header/dataset_options.h"

#include <algorithm>

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include "browser/dataset_copy_texts.h"
#include "browser/error_text.h"
#include "browser/remote_local_mapping.h"
#include "core/app_logger.h"
#include "core/stack_trace.h"

namespace sondrix::ui::opened {

using browser::DatasetDBPtr;
using browser::DatasetUtils;
using browser::FileDB;

namespace {

// Replaces `target` by a copy of `source` whose modification time is now; the error text, empty on success.
QString copyWithFreshTime(const QString& source, const QString& target)
{
    // Both tests are needed: exists() follows links and is false for a dangling one, which
    // isSymLink() still finds. The old entry must go first because QFile::copy never overwrites,
    // and removing a link deletes the link, not the file it points to.
    if (QFileInfo(target).isSymLink() || QFileInfo::exists(target)) {
        if (!QFile::remove(target)) {
            return QStringLiteral("cannot replace ") + target;
        }
    }
    QFile in(source);
    if (!in.copy(target)) {
        return in.errorString();
    }
    // setFileTime works only on an open file. ReadWrite keeps the copied content, whereas
    // WriteOnly alone would truncate it.
    QFile out(target);
    if (!out.open(QIODevice::ReadWrite) ||
        !out.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime)) {
        return out.errorString();
    }
    return {};
}

// Runs the copy in the thread pool so that a large file does not block the event loop. The strings
// are taken by value, so they stay valid while the coroutine is suspended.
QCoro::Task<QString> copyOffThread(QString source, QString target)
{
    QFuture<QString> future = QtConcurrent::run(&copyWithFreshTime, source, target);
    co_return co_await future;
}

// Shown only when the work lasts; goes with the object.
class SaveProgress {
public:
    SaveProgress(QWidget* context, int total)
    {
        // Without a widget there is no dialog; dialog_ stays null, and step() and the download
        // callback then do nothing.
        if (!context) {
            return;
        }
        dialog_ = new QProgressDialog(QStringLiteral("Saving files…"), QString(), 0, total, context->window());
        dialog_->setObjectName(QStringLiteral("saveProgress"));
        dialog_->setCancelButton(nullptr);
        dialog_->setMinimumDuration(500);
        // With these two left on, the dialog would reset and hide itself as soon as the value
        // reaches the total. Here its end is tied to the destructor.
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setValue(0);
    }
    ~SaveProgress()
    {
        // The dialog is a child of the window and may already have been deleted with it; the
        // QPointer is null then.
        if (dialog_) {
            dialog_->deleteLater();
        }
    }
    SaveProgress(const SaveProgress&) = delete;
    SaveProgress& operator=(const SaveProgress&) = delete;

    void step(int done, const QString& name)
    {
        if (dialog_) {
            dialog_->setLabelText(QStringLiteral("Saving ") + name + QStringLiteral("…"));
            dialog_->setValue(done);
        }
    }
    browser::ReceiveProgressCallback download(const QString& name)
    {
        // The callback captures its own QPointer and not `this`, so a report that arrives after
        // this object has gone is harmless.
        QPointer<QProgressDialog> dialog = dialog_;
        return [dialog, name](qint64 received, qint64 total) {
            // An unknown or zero total is skipped, which also avoids dividing by zero. Multiplying
            // first keeps the integer result useful: 512 of 2048 bytes gives 51200 / 2048 = 25 %.
            if (dialog && total > 0) {
                dialog->setLabelText(QStringLiteral("Downloading ") + name + QStringLiteral(" (") +
                                     QString::number(received * 100 / total) + QStringLiteral(" %)"));
            }
        };
    }

private:
    QPointer<QProgressDialog> dialog_;
};

}  // namespace

QString fileExtension(const QString& name)
{
    // The dot belongs to the extension, so fileBase + fileExtension always gives the name back:
    // "run.tar.gz" splits into "run.tar" and ".gz", and a name without a dot has an empty
    // extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString fileBase(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

std::vector<ExportEntry> resolveFilesForExport(const browser::DatasetDB& dataset, bool latestOnly)
{
    std::vector<ExportEntry> out;
    for (const auto& [uuid, versions] : browser::DatasetDB::groupFilesByUuid(dataset.files)) {
        browser::FileList sorted = versions;
        // Highest version first, so index 0 is the latest and keeps the plain name. Versions 5 and
        // 3 of "data.h5" become "data.h5" and "data_v3.h5".
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a->versionId > b->versionId; });
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const QString own = DatasetUtils::safeFileName(sorted[i]->filename);
            if (i == 0) {
                out.push_back({sorted[i], own});
                continue;
            }
            if (latestOnly) {
                break;
            }
            out.push_back({sorted[i], fileBase(own) + QStringLiteral("_v") + QString::number(sorted[i]->versionId) +
                                          fileExtension(own)});
        }
    }
    // A suffixed name may be another entry's own name: it is checked again until it is free.
    QHash<QString, int> counts;
    // Names already given out. For "a.txt", "a.txt", "a_2.txt" the second becomes "a_2.txt"; the
    // third is the first of its name but finds it taken, so it becomes "a_2_2.txt".
    QSet<QString> used;
    for (auto& entry : out) {
        const int k = ++counts[entry.name];
        QString name = entry.name;
        if (k > 1 || used.contains(name)) {
            // Starts at the occurrence number, at least 2, and counts up until a name is free, so
            // no two entries of one export share a target.
            for (int n = std::max(k, 2);; ++n) {
                name = fileBase(entry.name) + QLatin1Char('_') + QString::number(n) + fileExtension(entry.name);
                if (!used.contains(name)) {
                    break;
                }
            }
        }
        used.insert(name);
        entry.name = name;
    }
    return out;
}

QString exportFolderName(const browser::DatasetDB& dataset)
{
    static const QString reserved = QStringLiteral("\\/:*?\"<>|");
    QString name = dataset.name;
    for (QChar& ch : name) {
        if (reserved.contains(ch)) {
            ch = QLatin1Char('_');
        }
    }
    // The uuid32 suffix keeps datasets with equal names in separate folders as long as their ids
    // differ.
    return name + QStringLiteral(" - ") + browser::uuid32(dataset);
}

std::optional<QString> exportTargetPath(const QString& folder, const QString& name)
{
    // A name that safeFileName would alter is refused, not repaired, so callers must pass names
    // that have already been through it.
    if (name.isEmpty() || name != DatasetUtils::safeFileName(name)) {
        return std::nullopt;
    }
    // One plain component right inside the folder; an existing link of that name is replaced, never
    // followed (see copyWithFreshTime).
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + name);
    // The parent of the cleaned path must be the folder itself. With root "/d/x", the name ".."
    // cleans to "/d", whose parent is "/", and "a/b" has the parent "/d/x/a"; both are refused.
    if (QFileInfo(path).absolutePath() != root) {
        return std::nullopt;
    }
    return path;
}

QString ExportOutcome::text() const
{
    // Tested first, because with no files saved == total also holds and would report success.
    if (total == 0) {
        return QStringLiteral("No files to save");
    }
    if (saved == total) {
        return QStringLiteral("Files saved to ") + folder;
    }
    if (saved == 0) {
        return QStringLiteral("Error saving files: none of the ") + QString::number(total) +
               QStringLiteral(" files could be saved to ") + folder;
    }
    return QStringLiteral("Saved ") + QString::number(saved) + QStringLiteral(" of ") + QString::number(total) +
           QStringLiteral(" files to ") + folder + QStringLiteral("; ") + QString::number(total - saved) +
           QStringLiteral(" could not be saved (see the log)");
}

DatasetOptions::DatasetOptions(DatasetDBPtr dataset, std::shared_ptr<FileDB> currentFile, QWidget* context)
    : dataset_(std::move(dataset)), currentFile_(std::move(currentFile)), context_(context)
{
}

std::vector<browserlist::MenuEntry> DatasetOptions::buildDropdownItems()
{
    // The second string of each entry is the value onItemSelected compares with, so the two must
    // change together.
    return {
        {QStringLiteral("Save a copy of the current file"), QStringLiteral("current")},
        {QStringLiteral("Save of all files (latest version)"), QStringLiteral("latest")},
        {QStringLiteral("Save all files (all versions)"), QStringLiteral("all")},
    };
}

std::optional<QString> DatasetOptions::getDownloadsFolder()
{
    if (!qEnvironmentVariableIsSet("HOME")) {
        return std::nullopt;
    }
    const QString path = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("Downloads"));
    if (!QDir().mkpath(path)) {
        core::logger().error(QStringLiteral("Cannot create the Downloads folder ") + path);
        return std::nullopt;
    }
    return path;
}

void DatasetOptions::show(const QString& text) const
{
    browserlist::showMenuMessage(context_, text);
}

// The result is the text handed to the user as a message, or nullopt when the call ends without
// one.
QCoro::Task<std::optional<QString>> DatasetOptions::onItemSelected(QString value)
{
    const auto downloads = getDownloadsFolder();
    if (!downloads) {
        co_return std::nullopt;
    }
    const QString folder = QDir(*downloads).filePath(exportFolderName(*dataset_));
    // The folder name contains the dataset's name, so its place below Downloads is checked before
    // anything is created.
    if (!DatasetUtils::isUnderFolder(folder, *downloads) || !QDir().mkpath(folder)) {
        const QString text = QStringLiteral("Error saving files: cannot create ") + folder;
        core::logger().error(text);
        show(text);
        co_return text;
    }
    if (value == QLatin1String("current")) {
        co_return co_await saveCurrent(folder);
    }
    if (value == QLatin1String("latest") || value == QLatin1String("all")) {
        const bool latestOnly = value == QLatin1String("latest");
        co_return co_await saveMany(folder, latestOnly);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DatasetOptions::saveCurrent(QString folder)
{
    // Copies: this object may go with its menu while the download runs.
    const std::shared_ptr<FileDB> file = currentFile_;
    const QPointer<QWidget> context = context_;
    if (!file) {
        co_return std::nullopt;
    }
    std::optional<QString> local;
    QString error;
    {
        // The inner scope ends the progress dialog before the result message is shown.
        SaveProgress progress(context, 1);
        try {
            browser::ReceiveProgressCallback onProgress = progress.download(file->filename);
            local = co_await file->getFileFromDisk(onProgress);
            if (local) {
                const QString source = *local;
                // The name comes from the local path, not from file->filename, and must still pass
                // exportTargetPath.
                const QString name = DatasetUtils::safeFileName(source);
                const auto target = exportTargetPath(folder, name);
                if (target) {
                    const QString targetPath = *target;
                    error = co_await copyOffThread(source, targetPath);
                } else {
                    error = QStringLiteral("unsafe file name ") + name;
                }
            }
        } catch (...) {
            // currentErrorText is called inside the handler, while the exception is still the
            // current one.
            error = browser::currentErrorText();
        }
    }
    // Stays empty when getFileFromDisk gave no path and nothing was thrown: the save then ends
    // without a message. saveMany counts the same case as a failure.
    std::optional<QString> text;
    if (!error.isEmpty()) {
        core::logger().error(QStringLiteral("Error copying file: ") + error);
        text = QStringLiteral("Error saving file: ") + error;
    } else if (local) {
        text = QStringLiteral("Saved to ") + folder;
    }
    if (text) {
        browserlist::showMenuMessage(context, *text);
    }
    co_return text;
}

QCoro::Task<std::optional<QString>> DatasetOptions::saveMany(QString folder, bool latestOnly)
{
    const DatasetDBPtr dataset = dataset_;
    const QPointer<QWidget> context = context_;
    // The entries share ownership of their files, so the loop below no longer needs any member of
    // this object.
    const std::vector<ExportEntry> entries = resolveFilesForExport(*dataset, latestOnly);
    ExportOutcome outcome{0, int(entries.size()), folder};
    {
        SaveProgress progress(context, outcome.total);
        int done = 0;
        for (const ExportEntry& entry : entries) {
            // Passes the number of files already finished: three entries show 0, 1 and 2 while
            // they are worked on, and the step after the loop shows 3.
            progress.step(done++, entry.name);
            QString error;
            // The try sits inside the loop, so one failing file is logged and the remaining ones
            // are still saved.
            try {
                browser::ReceiveProgressCallback onProgress = progress.download(entry.name);
                const std::optional<QString> local = co_await entry.file->getFileFromDisk(onProgress);
                const auto target = exportTargetPath(folder, entry.name);
                if (!local) {
                    error = QStringLiteral("the file is not available");
                } else if (!target) {
                    error = QStringLiteral("unsafe file name");
                } else {
                    const QString source = *local;
                    const QString targetPath = *target;
                    error = co_await copyOffThread(source, targetPath);
                }
            } catch (...) {
                error = browser::currentErrorText();
            }
            if (error.isEmpty()) {
                ++outcome.saved;
            } else {
                core::logger().error(QStringLiteral("Error copying file ") + entry.name + QStringLiteral(": ") + error);
            }
        }
        // `done` counts attempts, failed ones included, so the bar reaches its total whatever the
        // outcome.
        progress.step(done, QString());
    }
    const QString text = outcome.text();
    if (outcome.isError()) {
        core::logger().error(text);
    }
    browserlist::showMenuMessage(context, text);
    co_return text;
}

}  // namespace sondrix::ui::opened
