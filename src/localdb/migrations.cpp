#include "localdb/migrations.h"

#include "localdb/errors.h"

namespace sondrix::localdb {

void storeVersion(SqlConnection& conn, int version)
{
    conn.execute(QStringLiteral("pragma user_version = %1").arg(version));
}

void upgradeSchema(SqlConnection&, int from, int)
{
    throw ArgumentError(QStringLiteral("Unknown migration from %1").arg(from));
}

void checkReadColumns(SqlConnection&) {}

void createFtsTableIfNotExists(SqlConnection&) {}

}  // namespace sondrix::localdb
