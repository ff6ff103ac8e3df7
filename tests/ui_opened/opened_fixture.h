/*
 * Supplies the datasets, file versions and panel options that the tests start from. An empty
 * dataset comes from makeDataset, addFile appends versions to it, and fakeOptions returns
 * callbacks that reach no store, network or real viewer. The two pointers given to fakeOptions are
 * captured as they are, so their targets must live as long as the callbacks can run.
 */
#pragma once
// Datasets and file versions made in memory, and a panel over them with fake views, actions and refreshes.
#include <memory>

#include <QLabel>

#include "browser/dataset_db.h"
#include "datasets/opened_datasets_notifier.h"
#include "rest/utc_date_time.h"
#include "ui/opened/dataset_panel.h"

namespace sondrix::ui::opened::testing {

using browser::DatasetDB;
using browser::DatasetDBPtr;
using browser::FileDB;
using browser::FileDBType;

// The number fills the last twelve digits of the uuid, padded with zeros: 1 ends in 000000000001.
// Different numbers therefore give different datasets.
inline DatasetDBPtr makeDataset(int i)
{
    auto d = std::make_shared<DatasetDB>();
    d->uuid = QStringLiteral("abcdef00-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    d->name = QStringLiteral("dataset %1").arg(i);
    return d;
}

// Calls with the same uuid and another version add versions of one file. The collected value is in
// seconds since the epoch, so small numbers are enough to set which file is newer.
inline std::shared_ptr<FileDB> addFile(const DatasetDBPtr& d, const QString& uuid, qint64 version,
                                       const QString& filename, int collected, FileDBType type = FileDBType::UNKNOWN,
                                       qint64 ranking = 0)
{
    auto f = std::make_shared<FileDB>();
    f->uuid = uuid;
    f->versionId = version;
    f->filename = filename;
    f->name = filename;
    f->type = type;
    f->ranking = ranking;
    f->collected = rest::UtcDateTime::fromSecondsSinceEpoch(qint64(collected));
    f->dataset = d;
    d->files.push_back(f);
    return f;
}

// Fake views (a label per version), no store, always online; the refresh steps do nothing unless set.
inline PanelOptions fakeOptions(QStringList* recorded = nullptr, int* viewsMade = nullptr)
{
    PanelOptions o;
    o.fileView = [viewsMade](std::shared_ptr<FileDB> f, DatasetDBPtr, QWidget* parent) -> QWidget* {
        if (viewsMade) {
            ++*viewsMade;
        }
        // The version key as label text lets a test read from the widget which version is shown.
        return new QLabel(f->versionKey(), parent);
    };
    o.connected = [] { return true; };
    o.lastViewed = [](const QString&) { return std::optional<QString>(); };
    o.saveLastViewed = [recorded](const QString&, const QString& file) {
        if (recorded) {
            recorded->append(file);
        }
    };
    o.firstFilePattern = [] { return std::optional<QString>(); };
    datasets::DatasetRefresher::Steps steps;
    steps.local = [](DatasetDBPtr) -> QCoro::Task<> { co_return; };
    steps.remote = steps.local;
    o.refresh = steps;
    o.fileActions.openExternally = [](std::shared_ptr<FileDB>, QWidget*) {};
    o.fileActions.saveToDownloads = [](std::shared_ptr<FileDB>, QString, QString, QWidget*) {};
    o.fileActions.setRanking = [](std::shared_ptr<FileDB>, qint64) {};
    return o;
}

}  // namespace sondrix::ui::opened::testing
