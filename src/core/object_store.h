#pragma once
// A small embedded object store on one SQLite file: one table per entity of an ObjectStoreModel, one
// column per property, the record identifier as the row id. The model's identifiers are kept in the file
// and matched at every opening; a file of a newer schema or model, or one that is not a store, is refused.
// THREADING: main thread only; each call runs one statement (its own transaction) synchronously.
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QString>

#include "core/object_store_model.h"

struct sqlite3;

namespace sondrix::core {

class ObjectStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// property == value (exact text equality)
struct StoreCondition {
    QString property;
    QString value;
};

class ObjectStore {
public:
    static constexpr int schemaVersion = 1;
    static QString fileName() { return QStringLiteral("prefs.sqlite"); }

    // Opens the store file in `folder` (which must exist), creating it when missing. Throws ObjectStoreError.
    static std::unique_ptr<ObjectStore> open(const QString& folder, const ObjectStoreModel& model);

    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }

    // Inserts (id 0: a new id is assigned and returned) or replaces the record with that id.
    qint64 put(const ModelEntity& entity, const StoreValues& values);
    std::optional<StoreValues> get(const ModelEntity& entity, qint64 id);
    // Records matching every condition, in id order.
    std::vector<StoreValues> query(const ModelEntity& entity, const std::vector<StoreCondition>& where,
                                   std::optional<int> limit = std::nullopt);
    int remove(const ModelEntity& entity, const std::vector<StoreCondition>& where);

private:
    ObjectStore(sqlite3* db, QString path);
    void prepareSchema(const ObjectStoreModel& model);
    sqlite3* handle();

    sqlite3* db_ = nullptr;
    QString path_;
};

// Typed access to the records of one entity.
template <typename T>
class Box {
public:
    using Binding = EntityBinding<T>;
    explicit Box(ObjectStore* store) : store_(store) {}

    qint64 put(T& record)
    {
        const qint64 id = store_->put(Binding::entity(), Binding::write(record));
        Binding::setId(record, id);
        return id;
    }
    std::optional<T> get(qint64 id)
    {
        if (auto v = store_->get(Binding::entity(), id)) {
            return Binding::read(*v);
        }
        return std::nullopt;
    }
    std::vector<T> query(const std::vector<StoreCondition>& where)
    {
        std::vector<T> out;
        for (const auto& v : store_->query(Binding::entity(), where)) {
            out.push_back(Binding::read(v));
        }
        return out;
    }
    std::optional<T> findFirst(const std::vector<StoreCondition>& where)
    {
        const auto rows = store_->query(Binding::entity(), where, 1);
        if (rows.empty()) {
            return std::nullopt;
        }
        return Binding::read(rows.front());
    }
    std::vector<T> getAll() { return query({}); }
    int remove(const std::vector<StoreCondition>& where) { return store_->remove(Binding::entity(), where); }

private:
    ObjectStore* store_;
};

}  // namespace sondrix::core
