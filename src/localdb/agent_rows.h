#pragma once
// Row classes of the sync agent's seven tables. The application only creates these tables and reads and
// seeds alembic_version; the rows exist so the tables can be read like the others.
// THREADING: plain values.
#include <optional>

#include "localdb/rows.h"

namespace sondrix::localdb {

struct User {
    SONDRIX_ROW_BODY(User, SONDRIX_USERS_COLUMNS)
};

struct Token {
    SONDRIX_ROW_BODY(Token, SONDRIX_TOKENS_COLUMNS)
};

struct ScopeUserLink {
    SONDRIX_ROW_BODY(ScopeUserLink, SONDRIX_SCOPE_USER_LINKS_COLUMNS)
};

struct AlembicVersion {
    SONDRIX_ROW_BODY(AlembicVersion, SONDRIX_ALEMBIC_VERSIONS_COLUMNS)
};

struct AlembicVersionsCompanion {
    SONDRIX_COMPANION_BODY(AlembicVersionsCompanion, SONDRIX_ALEMBIC_VERSIONS_COLUMNS)
};

struct SyncSource {
    SONDRIX_ROW_BODY(SyncSource, SONDRIX_SYNC_SOURCES_COLUMNS)
};

struct BenchkitSyncData {
    SONDRIX_ROW_BODY(BenchkitSyncData, SONDRIX_BENCHKIT_SYNC_DATAS_COLUMNS)
};

struct PelorinAppRegisterData {
    SONDRIX_ROW_BODY(PelorinAppRegisterData, SONDRIX_PELORIN_APP_REGISTER_COLUMNS)
};

}  // namespace sondrix::localdb
