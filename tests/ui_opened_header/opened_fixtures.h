#pragma once
// A dataset stored in the local database with real local copies of its file versions, for the header, the
// export and the drop tests.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "browser/remote_local_mapping.h"
#include "browser_fixtures.h"

namespace sondrix::browser::testing {

class OpenedDatasetTest : public BrowserTest {
protected:
    // A local dataset (stored from a server record) named `name`.
    DatasetDBPtr storedDataset(const char* name = "remote")
    {
        const auto stored = run(db().addRemoteDataset(record({.uuid = uid(1), .name = name})));
        return DatasetDB::fromLocalDataset(stored);
    }

    QString writeSource(const QString& name, const QByteArray& bytes)
    {
        const QString path = sources.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // A new local version of the file `uuid` (a new file when empty) named `filename`, with `bytes`.
    std::shared_ptr<FileDB> addLocalVersion(const DatasetDBPtr& dataset, const QString& filename, qint64 version,
                                            const QByteArray& bytes, const QString& uuid = {})
    {
        const QString source = writeSource(QStringLiteral("src-%1").arg(++sourceCount), bytes);
        auto file = DatasetUtils::ioFile2FileDB(QFileInfo(source), dataset);
        file->name = filename;
        file->filename = filename;
        file->versionId = version;
        if (!uuid.isEmpty()) {
            file->uuid = uuid;
        }
        run(db().addFileFromFileDB(file, QFileInfo(source)));
        return file;
    }

    QTemporaryDir sources;
    int sourceCount = 0;
};

}  // namespace sondrix::browser::testing
