#pragma once
// The application's only local database: the file "corvane_db.sql" in the "sql" folder. Making it opens
// nothing; the database opens at the first statement run through it or one of its access objects.
// THREADING: main thread only (statements run on the SQL worker, see localdb::QueryExecutor).
#include <memory>

#include "localdb/tamsel_db.h"

namespace sondrix::browser {

class LocalDbManager : public localdb::TamselDb {
public:
    // Made on first use (creating the "sql" folder when missing) and kept until the process ends.
    static LocalDbManager& instance();
    static bool hasInstance();
    // For tests: forgets the instance (ending its connection), so the next instance() follows HOME again.
    static void resetForTests();

private:
    explicit LocalDbManager(std::shared_ptr<localdb::QueryExecutor> executor);
};

}  // namespace sondrix::browser
