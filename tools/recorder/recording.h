#pragma once
// A stand-in for an instrument and the sync agent on this machine: it records a new dataset into the local
// database (through a connection of its own, as the agent does) with one HDF5 file marked as being written,
// and writes that file live in single-writer / multiple-reader mode until it is complete. The folders come
// from the base folder below HOME: the program points HOME at a sandbox before it makes a Recording.
// THREADING: a QObject of the thread that makes it; the file grows from its timer on that thread.
#include <chrono>
#include <memory>

#include <QObject>
#include <QString>
#include <QTimer>

#include "devserver/seed_ids.h"
#include "localdb/dataset_types.h"

namespace sondrix::devserver {
class LiveFileWriter;
}
namespace sondrix::localdb {
class SqlConnection;
}

namespace sondrix::recorder {

struct RecordingOptions {
    // The stand-in server's lab scope, so the dataset shows beside its sample datasets.
    QString scopeUuid = devserver::seed::kLabScope;
    QString scopeName = QStringLiteral("Quantum Lab");
    QString datasetName;  // empty: "Recording <local date and time>"
    QString fileName = QStringLiteral("recording.h5");
    std::chrono::milliseconds interval{500};
    int rowsPerStep = 10;
    int maxRows = 1200;
    QString creator = QStringLiteral("recorder");
};

// Why `home` must not be the sandbox HOME (empty when it may): it must be given, and it must not be the
// user's own home folder, whose container belongs to the real application and sync agent.
QString sandboxProblem(const QString& home, const QString& realHome);
// The user's home folder from the password database (HOME may already point elsewhere).
QString realHomeFolder();

class Recording : public QObject {
    Q_OBJECT
public:
    explicit Recording(RecordingOptions options, QObject* parent = nullptr);
    ~Recording() override;

    // Stores the dataset with its file as being written and creates the file (a ".lock" file in its folder
    // until the file's markers exist and readers may open it), then grows it every interval. Throws
    // std::exception with the reason when the dataset or the file cannot be made; nothing is left locked.
    void start();
    // Marks the file complete now (as at the last row) and records the file as complete.
    void finish();

    const QString& datasetUuid() const { return datasetUuid_; }
    const QString& fileUuid() const { return fileUuid_; }
    const QString& filePath() const { return filePath_; }
    const QString& databasePath() const { return databasePath_; }
    int rows() const;
    bool isFinished() const { return finished_; }

signals:
    void grew(int rows);
    // The file is complete and recorded so; or `error` says what failed on the way (the file may be
    // incomplete then).
    void finished(const QString& error);

private:
    void step();
    void end(const QString& error);
    void recordFileStatus(localdb::FileStatus status);

    RecordingOptions options_;
    QString datasetUuid_;
    QString fileUuid_;
    QString filePath_;
    QString databasePath_;
    qint64 versionId_ = 1;
    std::unique_ptr<localdb::SqlConnection> connection_;
    std::unique_ptr<devserver::LiveFileWriter> writer_;
    QTimer timer_;
    bool finished_ = false;
};

}  // namespace sondrix::recorder
