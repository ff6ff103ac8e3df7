#pragma once
// A fresh HOME (for the data folder the mirror's paths lie under) and both sides faked in memory, with a
// repository over them: no database file, no server, no global reset beyond the cached base folder.
#include <QFile>

#include "browser/browser_fixtures.h"
#include "browser/dataset_repository.h"
#include "support/fake_sides.h"

namespace sondrix::browser::testing {

using sondrix::testing::FakeReply;

// A file version record with a signed link valid until `validUntil` (seconds since the epoch).
inline rest::FileRead signedVersion(const QString& uuid, qint64 version, const QString& link, double validUntil,
                                    const char* status = "secured", qint64 size = 5)
{
    rest::Json j = fileJson({.uuid = uuid, .version = version});
    j["S3_link"] = link.toStdString();
    j["S3_validity"] = validUntil;
    j["status"] = status;
    j["size"] = size;
    return rest::FileRead::fromJson(j);
}

inline rest::DatasetRead datasetWith(const QString& uuid, const std::vector<rest::FileRead>& files,
                                     qint64 collected = 0, qint64 modified = 0)
{
    rest::Json list = rest::Json::array();
    for (const auto& f : files) {
        list.push_back(f.toJson());
    }
    rest::Json j = {{"uuid", uuid.toStdString()},
                    {"collected", iso(collected)},
                    {"name", "remote"},
                    {"creator", "alice"},
                    {"keywords", {"k"}},
                    {"ranking", 0},
                    {"created", iso(0)},
                    {"modified", iso(modified)},
                    {"scope", labScopeJson()},
                    {"files", list},
                    {"attributes", rest::Json::object()}};
    return rest::DatasetRead::fromJson(j);
}

// The fresh HOME (TempHomeTest) also forgets the cached base folder, before and after each test.
class FakeSidesTest : public sondrix::testing::TempHomeTest {
protected:
    template <class T>
    T run(QCoro::Task<T> task)
    {
        return runTask(std::move(task), std::chrono::seconds(60));
    }
    // Seconds since the epoch on the fake clock, plus `offset`.
    double clockSeconds(qint64 offset = 0) const
    {
        return double(core::toEpochMicros(sides.clock.now()) / 1'000'000 + offset);
    }
    // The calls made since `mark` (a count of calls()).
    QStringList callsSince(qsizetype mark) const { return sides.schedule.calls().mid(mark); }
    qsizetype mark() const { return sides.schedule.calls().size(); }

    // The view of a dataset both sides hold, as a list built it (local bundle and server record merged),
    // going through the fake repository.
    DatasetDBPtr storedView(const rest::DatasetRead& record)
    {
        sides.server->datasets.insert_or_assign(record->uuid, record);
        const auto local = DatasetDB::fromLocalDataset(run(sides.mirror->addServerDataset(record)));
        auto view = DatasetDB::mergeDatasets({local, DatasetDB::fromRemoteDataset(record)});
        view->repository = sides.repository;
        return view;
    }

    sondrix::testing::FakeSides sides;
};

inline QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace sondrix::browser::testing
