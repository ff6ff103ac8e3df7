#pragma once
// The "Save.." menu of an opened dataset: copies the shown file, the newest version of every file or every
// version into "<Downloads>/<dataset name> - <uuid>". Every name written there is one safe path component,
// unique among the names of the same export, and checked to lie inside the target folder; the message
// says whether all, some or none of the files were saved.
// THREADING: main thread only; the byte copies run on a worker thread.
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "browser/dataset_db.h"
#include "ui/dataset_actions/dataset_menus.h"

namespace sondrix::ui::opened {

// The part of a file name from its last "." on (the "." included), and the part before it.
QString fileExtension(const QString& name);
QString fileBase(const QString& name);

struct ExportEntry {
    std::shared_ptr<browser::FileDB> file;
    QString name;
};

// Group by file uuid in order of first appearance; the newest version of a group keeps its (safe) file
// name, older ones get "_v<version>" before the extension (only unless `latestOnly`). A name met again, or
// one already given to an earlier entry, gets "_<k>" before the extension with the smallest k from its count
// on that is still free.
std::vector<ExportEntry> resolveFilesForExport(const browser::DatasetDB& dataset, bool latestOnly);

// "<name with \ / : * ? \" < > | as _> - <uuid without dashes>"
QString exportFolderName(const browser::DatasetDB& dataset);

// The path of `name` inside `folder`, or none when `name` is not one plain path component or the path
// would leave the folder (also through a symbolic link).
std::optional<QString> exportTargetPath(const QString& folder, const QString& name);

// The closing message of a multi-file save; an error unless every file was saved.
struct ExportOutcome {
    int saved = 0;
    int total = 0;
    QString folder;

    bool isError() const { return saved < total; }
    QString text() const;
};

class DatasetOptions {
public:
    DatasetOptions(browser::DatasetDBPtr dataset, std::shared_ptr<browser::FileDB> currentFile, QWidget* context);

    static std::vector<browserlist::MenuEntry> buildDropdownItems();
    // Runs the entry; the message shown, or none when nothing was shown.
    QCoro::Task<std::optional<QString>> onItemSelected(QString value);

    // "$HOME/Downloads", made when missing; none without HOME or when it cannot be made.
    static std::optional<QString> getDownloadsFolder();

private:
    QCoro::Task<std::optional<QString>> saveCurrent(QString folder);
    QCoro::Task<std::optional<QString>> saveMany(QString folder, bool latestOnly);
    void show(const QString& text) const;

    browser::DatasetDBPtr dataset_;
    std::shared_ptr<browser::FileDB> currentFile_;
    QPointer<QWidget> context_;
};

}  // namespace sondrix::ui::opened
