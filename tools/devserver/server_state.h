#pragma once
// The stand-in server's in-memory world: users with roles, groups, scopes with buckets and schemas,
// datasets with attributes and file versions, API tokens, storage resources, log deposits, issued
// sign-in tokens and the stored objects behind the signed links. Plain records; the request handlers
// enforce the rules.
// THREADING: used on the server's thread only.
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace sondrix::devserver {

using Micros = qint64;  // microseconds since 1970-01-01 UTC
using TextPairs = QList<QPair<QString, QString>>;

struct User {
    QString sub;
    QString firstname;
    QString lastname;
    std::optional<QString> email;
    QString role;  // "admin", "scope_admin", "user", "superuser"; empty: none
    bool enabled = true;
    QString userType = QStringLiteral("standard_user");
    Micros created = 0;
    Micros modified = 0;
    QByteArray salt;
    QByteArray passwordHash;  // SHA-256 of salt and password; the password itself is never kept

    void setPassword(const QString& password);
    bool checkPassword(const QString& password) const;
    bool isAdmin() const { return role == QLatin1String("admin") || role == QLatin1String("superuser"); }
};

struct Group {
    QString uid;
    QString name;
    std::optional<QString> description;
    bool isExternal = false;
    Micros created = 0;
    Micros modified = 0;
    QStringList users;   // subs
    QStringList scopes;  // scope uuids
};

struct SchemaAttribute {
    QString name;
    std::optional<QString> description;
    bool isRequired = false;
    QString type = QStringLiteral("string");
    std::optional<QString> regexValidation;
    std::optional<QStringList> acceptedValues;
};

struct Schema {
    QString uuid;
    QString name;
    std::optional<QString> description;
    QList<SchemaAttribute> attributes;
    bool restrictAttributes = false;
    bool deprecated = false;
    std::optional<Micros> deprecatedDate;
    Micros created = 0;
    Micros modified = 0;
};

struct Resource {
    QString uuid;
    QString name;
    QString type = QStringLiteral("AWS");
    QString endpoint;
    std::optional<QString> region;
    QString accessKey;
    std::optional<bool> isPublic;
    QString createdBy;  // sub
};

struct Bucket {
    QString uuid;
    QString name;
    std::optional<bool> isPublic;
    QString resourceUuid;
};

struct Scope {
    QString uuid;
    QString name;
    QString description;
    bool archived = false;
    std::optional<bool> restricted;
    QString bucketUuid;
    std::optional<QString> schemaUuid;
    Micros created = 0;
    Micros modified = 0;
    QStringList users;  // subs of direct members
};

struct FileVersion {
    QString uuid;
    qint64 versionId = 0;
    QString name;
    QString filename;
    bool immutable = true;
    QString fileGenerator;
    QString creator;
    Micros collected = 0;
    qint64 size = 0;
    QString type = QStringLiteral("UNKNOWN");
    qint64 ranking = 0;
    Micros created = 0;
    Micros modified = 0;
    std::optional<QString> md5;
    std::optional<QString> etag;
    QString status = QStringLiteral("announced");
    QString datasetUuid;
    QString objectKey;
    QString diskPath;  // content read from this file at each download (the growing sample file)
};

struct Dataset {
    QString uuid;
    std::optional<QString> altUid;
    Micros collected = 0;
    QString name;
    QString creator;
    std::optional<QString> description;
    std::optional<QString> notes;
    QStringList keywords;
    qint64 ranking = 0;
    Micros created = 0;
    Micros modified = 0;
    QString scopeUuid;
    std::optional<TextPairs> attributes;
};

struct ApiToken {
    QString uid;
    QString name;
    QString owner;  // sub
    std::optional<Micros> lastValidated;
    QByteArray tokenHash;
};

struct LogDeposit {
    QString key;
    std::optional<QString> reason;
    QString status = QStringLiteral("pending");
    QString username;
    Micros created = 0;
    QString objectKey;
};

struct BugReport {
    QString sub;
    QString subject;
    QString description;
};

// An issued access token; the session it belongs to.
struct AccessGrant {
    QString sub;
    qint64 expiresAt = 0;  // seconds since the epoch
    QString issuer;        // "corvane" or the name of the sign-on provider
};

struct RefreshGrant {
    QString sub;
    QString issuer;
    QString clientId;
};

class ServerState {
public:
    QList<User> users;
    QList<Group> groups;
    QList<Schema> schemas;
    QList<Resource> resources;
    QList<Bucket> buckets;
    QList<Scope> scopes;
    QList<Dataset> datasets;
    QList<FileVersion> files;
    QList<ApiToken> apiTokens;
    QList<LogDeposit> logDeposits;
    QList<BugReport> bugReports;
    QHash<QByteArray, AccessGrant> accessTokens;
    QHash<QByteArray, RefreshGrant> refreshTokens;
    QHash<QString, QByteArray> objects;  // stored contents by object key

    User* user(const QString& sub);
    const User* user(const QString& sub) const;
    Group* group(const QString& uid);
    const Group* group(const QString& uid) const;
    Schema* schema(const QString& uuid);
    const Schema* schema(const QString& uuid) const;
    Resource* resource(const QString& uuid);
    const Resource* resource(const QString& uuid) const;
    Bucket* bucket(const QString& uuid);
    const Bucket* bucket(const QString& uuid) const;
    Scope* scope(const QString& uuid);
    const Scope* scope(const QString& uuid) const;
    Dataset* dataset(const QString& uuid);
    const Dataset* dataset(const QString& uuid) const;
    FileVersion* file(const QString& uuid, qint64 versionId);
    QList<const FileVersion*> filesOf(const QString& datasetUuid) const;
    QList<const FileVersion*> versionsOf(const QString& fileUuid) const;

    // Whether the user may see the scope: administrators see all, others the scopes they belong to
    // directly or through a group.
    bool isMember(const User& user, const Scope& scope) const;
    bool canSee(const User& user, const Scope& scope) const;
    QStringList groupsOfUser(const QString& sub) const;

    // Users, groups, a storage resource with buckets, schemas, scopes and a few datasets with small text
    // files: a fixed world that tests can rely on. Every sample user gets `password`.
    void seedBasic(const QString& password);
};

}  // namespace sondrix::devserver
