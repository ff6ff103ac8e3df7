#pragma once
// Row classes of the sync agent's seven tables. The application only creates these tables and reads and
// seeds alembic_version; the rows exist so the tables can be read like the others.
// THREADING: plain values.
#include <optional>

#include "localdb/rows.h"

namespace sondrix::localdb {

struct User {
    qint64 id = 0;
    QString username;
    QString firstname;
    QString lastname;
    QString email;
    DateTime created{};
    DateTime modified{};
    bool active = true;
    std::optional<DateTime> disableOn;
    QString userType;

    SONDRIX_ROW_COMMON(User)
    static const auto& fields()
    {
        using S = User;
        static const auto f = std::make_tuple(
            Field<S, qint64>{"id", "id", &S::id}, Field<S, QString>{"username", "username", &S::username},
            Field<S, QString>{"firstname", "firstname", &S::firstname},
            Field<S, QString>{"lastname", "lastname", &S::lastname}, Field<S, QString>{"email", "email", &S::email},
            Field<S, DateTime>{"created", "created", &S::created},
            Field<S, DateTime>{"modified", "modified", &S::modified}, Field<S, bool>{"active", "active", &S::active},
            Field<S, std::optional<DateTime>>{"disableOn", "disable_on", &S::disableOn},
            Field<S, QString>{"userType", "user_type", &S::userType});
        return f;
    }
};

struct Token {
    qint64 sessionId = 0;
    qint64 tokenId = 0;
    qint64 userId = 0;

    SONDRIX_ROW_COMMON(Token)
    static const auto& fields()
    {
        using S = Token;
        static const auto f = std::make_tuple(Field<S, qint64>{"sessionId", "session_id", &S::sessionId},
                                              Field<S, qint64>{"tokenId", "token_id", &S::tokenId},
                                              Field<S, qint64>{"userId", "user_id", &S::userId});
        return f;
    }
};

struct ScopeUserLink {
    qint64 scope = 0;
    qint64 userId = 0;

    SONDRIX_ROW_COMMON(ScopeUserLink)
    static const auto& fields()
    {
        using S = ScopeUserLink;
        static const auto f = std::make_tuple(Field<S, qint64>{"scope", "scope", &S::scope},
                                              Field<S, qint64>{"userId", "user_id", &S::userId});
        return f;
    }
};

struct AlembicVersion {
    QString versionNum;

    SONDRIX_ROW_COMMON(AlembicVersion)
    static const auto& fields()
    {
        using S = AlembicVersion;
        static const auto f = std::make_tuple(Field<S, QString>{"versionNum", "version_num", &S::versionNum});
        return f;
    }
};

struct AlembicVersionsCompanion {
    Value<QString> versionNum;
    Value<qint64> rowid;

    SONDRIX_COMPANION_COMMON(AlembicVersionsCompanion)
    static const auto& fields()
    {
        using S = AlembicVersionsCompanion;
        static const auto f = std::make_tuple(Field<S, Value<QString>>{"versionNum", "version_num", &S::versionNum},
                                              Field<S, Value<qint64>>{"rowid", "rowid", &S::rowid});
        return f;
    }
};

struct SyncSource {
    qint64 id = 0;
    QString name;
    QString type;
    QString status;
    qint64 itemsSynchronized = 0;
    qint64 itemsTotal = 0;
    DateTime lastUpdate{};
    QString configData;

    SONDRIX_ROW_COMMON(SyncSource)
    static const auto& fields()
    {
        using S = SyncSource;
        static const auto f = std::make_tuple(
            Field<S, qint64>{"id", "id", &S::id}, Field<S, QString>{"name", "name", &S::name},
            Field<S, QString>{"type", "type", &S::type}, Field<S, QString>{"status", "status", &S::status},
            Field<S, qint64>{"itemsSynchronized", "items_synchronized", &S::itemsSynchronized},
            Field<S, qint64>{"itemsTotal", "items_total", &S::itemsTotal},
            Field<S, DateTime>{"lastUpdate", "last_update", &S::lastUpdate},
            Field<S, QString>{"configData", "config_data", &S::configData});
        return f;
    }
};

struct BenchkitSyncData {
    qint64 id = 0;
    QString databaseId;
    qint64 benchkitId = 0;
    std::optional<DateTime> collected;

    SONDRIX_ROW_COMMON(BenchkitSyncData)
    static const auto& fields()
    {
        using S = BenchkitSyncData;
        static const auto f = std::make_tuple(
            Field<S, qint64>{"id", "id", &S::id}, Field<S, QString>{"databaseId", "database_id", &S::databaseId},
            Field<S, qint64>{"benchkitId", "benchkit_id", &S::benchkitId},
            Field<S, std::optional<DateTime>>{"collected", "collected", &S::collected});
        return f;
    }
};

struct PelorinAppRegisterData {
    qint64 id = 0;
    ProcTypes type = ProcTypes::sondrix;
    QString version;
    QString location;
    DateTime lastSession{};

    SONDRIX_ROW_COMMON(PelorinAppRegisterData)
    static const auto& fields()
    {
        using S = PelorinAppRegisterData;
        static const auto f =
            std::make_tuple(Field<S, qint64>{"id", "id", &S::id}, Field<S, ProcTypes>{"type", "type", &S::type},
                            Field<S, QString>{"version", "version", &S::version},
                            Field<S, QString>{"location", "location", &S::location},
                            Field<S, DateTime>{"lastSession", "last_session", &S::lastSession});
        return f;
    }
};

}  // namespace sondrix::localdb
