/*
 * Implements an in-memory server world: password hashing, lookups over plain lists, membership
 * rules and sample data. seedBasic() runs the seed helpers in turn; they append to the lists of
 * one ServerState, and the records refer to each other by identifier, not by pointer. Lookups scan
 * those lists and return pointers into them, which are good only until the list grows. File
 * contents live apart from their records, in state.objects under the record's objectKey.
 */
#include "devserver/server_state.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include "devserver/seed_ids.h"

namespace sondrix::devserver {

namespace {
// Linear search for the first item whose key matches; null if there is none. The return type
// follows the constness of list, so one template serves both kinds of lookup. The list[0] in it is
// never evaluated, so an empty list is fine.
template <typename List, typename Key, typename Get>
auto findIn(List& list, const Key& key, Get get) -> decltype(&list[0])
{
    for (auto& item : list) {
        if (get(item) == key) {
            return &item;
        }
    }
    return nullptr;
}

// Returns the raw 32-byte digest, not hex. Changing the order of salt and password or the encoding
// would stop stored hashes from matching.
QByteArray hashPassword(const QByteArray& salt, const QString& password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray md5Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// 2025-03-05T10:20:30.123Z: the sample world's "now", from which its dates count back.
constexpr Micros kSeedBase = 1'741'170'030'123'000;
// The LL suffix makes the product 64-bit: 86,400,000,000 does not fit in a 32-bit int.
constexpr Micros kDay = 86'400LL * 1'000'000;

void addSampleUser(ServerState& state, const QString& password, const QString& sub, const QString& first,
                   const QString& last, const QString& role, bool enabled, int age)
{
    User u;
    u.sub = sub;
    u.firstname = first;
    u.lastname = last;
    u.email = sub + QStringLiteral("@example.org");
    u.role = role;
    u.enabled = enabled;
    // || binds tighter than ?:, so "user" and an empty role both give "standard_user", while
    // "scope_admin" stays as it is.
    u.userType = role == QLatin1String("user") || role.isEmpty() ? QStringLiteral("standard_user") : role;
    u.created = kSeedBase - age * kDay;
    u.modified = u.created;
    u.setPassword(password);
    state.users.append(u);
}

void seedUsers(ServerState& state, const QString& password)
{
    addSampleUser(state, password, seed::kSuperuser, QStringLiteral("Sam"), QStringLiteral("Super"),
                  QStringLiteral("superuser"), true, 400);
    addSampleUser(state, password, seed::kAdmin, QStringLiteral("Ada"), QStringLiteral("Admin"),
                  QStringLiteral("admin"), true, 300);
    addSampleUser(state, password, seed::kScopeAdmin, QStringLiteral("Sina"), QStringLiteral("Scope"),
                  QStringLiteral("scope_admin"), true, 200);
    addSampleUser(state, password, seed::kAlice, QStringLiteral("Alice"), QStringLiteral("Ampère"),
                  QStringLiteral("user"), true, 100);
    addSampleUser(state, password, seed::kBob, QStringLiteral("Bob"), QStringLiteral("Bohr"), QStringLiteral("user"),
                  false, 90);
    addSampleUser(state, password, seed::kCarol, QStringLiteral("Carol"), QStringLiteral("Curie"), QString(), true, 80);
    // Removes the address that addSampleUser() built. This must directly follow Carol's own call,
    // as last() is whichever user was added last.
    state.users.last().email.reset();
}

void seedStorage(ServerState& state)
{
    state.resources.append({seed::kResource, QStringLiteral("Local object store"), QStringLiteral("AWS"),
                            QStringLiteral("http://127.0.0.1"), QStringLiteral("local-1"),
                            QStringLiteral("dev-access-key"), true, seed::kAdmin});
    state.buckets.append({seed::kDataBucket, QStringLiteral("sondrix-data"), true, seed::kResource});
    state.buckets.append({seed::kArchiveBucket, QStringLiteral("sondrix-archive"), std::nullopt, seed::kResource});
}

void seedSchemas(ServerState& state)
{
    Schema measurement;
    measurement.uuid = seed::kMeasurementSchema;
    measurement.name = QStringLiteral("Measurement");
    measurement.description = QStringLiteral("Attributes of a cryostat measurement");
    // The temperature pattern takes an optional minus sign, digits and an optional fraction:
    // "0.012" in Cooldown run 2 matches, "1e-3" and ".5" do not. Cooldown run 1 omits temperature,
    // whose flag is false.
    measurement.attributes = {
        {QStringLiteral("sample"), QStringLiteral("Sample name"), true, QStringLiteral("string"), std::nullopt,
         std::nullopt},
        {QStringLiteral("temperature"), QStringLiteral("Base temperature in kelvin"), false, QStringLiteral("string"),
         QStringLiteral(R"(^-?\d+(\.\d+)?$)"), std::nullopt},
        {QStringLiteral("setup"), std::nullopt, true, QStringLiteral("string"), std::nullopt,
         QStringList{QStringLiteral("cryostat-A"), QStringLiteral("cryostat-B")}},
    };
    measurement.created = kSeedBase - 50 * kDay;
    measurement.modified = kSeedBase - 40 * kDay;
    state.schemas.append(measurement);

    Schema legacy;
    legacy.uuid = seed::kLegacySchema;
    legacy.name = QStringLiteral("Legacy");
    legacy.attributes = {
        {QStringLiteral("operator"), std::nullopt, false, QStringLiteral("string_array"), std::nullopt, std::nullopt}};
    legacy.restrictAttributes = true;
    legacy.deprecated = true;
    legacy.deprecatedDate = kSeedBase - 10 * kDay;
    legacy.created = kSeedBase - 500 * kDay;
    legacy.modified = kSeedBase - 10 * kDay;
    state.schemas.append(legacy);
}

// The lab lists Alice directly, the sensor scope lists only kScopeAdmin, and the archive is given
// no users. Only the lab names a schema.
void seedScopes(ServerState& state)
{
    Scope lab;
    lab.uuid = seed::kLabScope;
    lab.name = QStringLiteral("Quantum Lab");
    lab.description = QStringLiteral("Cooldowns and qubit spectroscopy");
    lab.bucketUuid = seed::kDataBucket;
    lab.schemaUuid = seed::kMeasurementSchema;
    lab.restricted = false;
    lab.created = kSeedBase - 60 * kDay;
    lab.modified = kSeedBase - 30 * kDay;
    lab.users = {seed::kAlice, seed::kScopeAdmin};
    state.scopes.append(lab);

    Scope sensors;
    sensors.uuid = seed::kSensorScope;
    sensors.name = QStringLiteral("Sensor Tests");
    sensors.description = QStringLiteral("Sensor characterisation");
    sensors.bucketUuid = seed::kDataBucket;
    sensors.created = kSeedBase - 45 * kDay;
    sensors.modified = kSeedBase - 45 * kDay;
    sensors.users = {seed::kScopeAdmin};
    state.scopes.append(sensors);

    Scope archive;
    archive.uuid = seed::kArchiveScope;
    archive.name = QStringLiteral("Archive");
    archive.description = QString();
    archive.archived = true;
    archive.bucketUuid = seed::kArchiveBucket;
    archive.created = kSeedBase - 900 * kDay;
    archive.modified = kSeedBase - 800 * kDay;
    state.scopes.append(archive);
}

// Members are User::sub values and scopes are uuids, as isMember() compares them. Physics holds
// both Carol and the sensor scope, which is her only membership.
void seedGroups(ServerState& state)
{
    state.groups.append({seed::kPhysicsGroup,
                         QStringLiteral("Physics"),
                         QStringLiteral("The physics department"),
                         false,
                         kSeedBase - 70 * kDay,
                         kSeedBase - 20 * kDay,
                         {seed::kAlice, seed::kCarol},
                         {seed::kSensorScope}});
    state.groups.append({seed::kFederatedGroup,
                         QStringLiteral("Federated staff"),
                         std::nullopt,
                         true,
                         kSeedBase - 70 * kDay,
                         kSeedBase - 70 * kDay,
                         {},
                         {}});
}

// Returns a pointer to the stored copy so that the caller can fill in more fields. The next append
// may move the elements, so finish with it before adding another dataset.
Dataset* addSampleDataset(ServerState& state, const QString& uuid, const QString& name, const QString& scopeUuid,
                          qint64 ranking, Micros collected, TextPairs attributes)
{
    Dataset d;
    d.uuid = uuid;
    d.name = name;
    d.creator = seed::kAlice;
    d.collected = collected;
    d.ranking = ranking;
    d.scopeUuid = scopeUuid;
    d.created = collected + 3'600'000'000LL;
    d.modified = d.created;
    d.attributes = std::move(attributes);
    state.datasets.append(d);
    return &state.datasets.last();
}

void seedDatasets(ServerState& state)
{
    Dataset* cd1 = addSampleDataset(
        state, seed::kCooldown1, QStringLiteral("Cooldown run 1"), seed::kLabScope, 0, kSeedBase,
        {{QStringLiteral("sample"), QStringLiteral("Q7")}, {QStringLiteral("setup"), QStringLiteral("cryostat-A")}});
    cd1->description = QStringLiteral("First cooldown of sample Q7");
    cd1->keywords = {QStringLiteral("cooldown"), QStringLiteral("Q7")};
    cd1->notes = QStringLiteral("Base temperature reached after 30 h.");
    Dataset* cd2 = addSampleDataset(state, seed::kCooldown2, QStringLiteral("Cooldown run 2"), seed::kLabScope, 1,
                                    kSeedBase + kDay,
                                    {{QStringLiteral("sample"), QStringLiteral("Q8")},
                                     {QStringLiteral("setup"), QStringLiteral("cryostat-B")},
                                     {QStringLiteral("temperature"), QStringLiteral("0.012")}});
    cd2->keywords = {QStringLiteral("cooldown")};
    Dataset* sweep = addSampleDataset(state, seed::kSensorSweep, QStringLiteral("Sensor sweep"), seed::kSensorScope, -1,
                                      kSeedBase - 2 * kDay, {});
    sweep->altUid = QStringLiteral("SW-0042");
    // The empty list passed above would count as attributes that are present but empty; reset()
    // leaves the dataset without a value.
    sweep->attributes.reset();
}

// Stores the content in state.objects and the record in state.files, joined by objectKey. The key
// includes the version, so both versions of notes.txt keep their own bytes.
void addSampleFile(ServerState& state, const QString& uuid, qint64 versionId, const QString& datasetUuid,
                   const QString& filename, const QString& type, const QByteArray& content, Micros collected)
{
    FileVersion f;
    f.uuid = uuid;
    f.versionId = versionId;
    f.name = filename;
    f.filename = filename;
    f.fileGenerator = QStringLiteral("devserver");
    f.creator = seed::kAlice;
    f.collected = collected;
    f.size = content.size();
    f.type = type;
    f.created = collected + 1'000'000;
    f.modified = f.created;
    f.datasetUuid = datasetUuid;
    f.objectKey = QStringLiteral("%1/%2/%3").arg(uuid).arg(versionId).arg(filename);
    f.md5 = QString::fromLatin1(md5Hex(content));
    f.etag = f.md5;
    f.status = QStringLiteral("secured");
    state.objects.insert(f.objectKey, content);
    state.files.append(f);
}

void seedFiles(ServerState& state)
{
    addSampleFile(state, seed::kNotesFile, 1, seed::kCooldown1, QStringLiteral("notes.txt"), QStringLiteral("TEXT"),
                  "Cooldown notes, first draft.\n", kSeedBase);
    addSampleFile(state, seed::kNotesFile, 2, seed::kCooldown1, QStringLiteral("notes.txt"), QStringLiteral("TEXT"),
                  "Cooldown notes.\nBase temperature 12 mK.\n", kSeedBase + 3'600'000'000LL);
    addSampleFile(state, seed::kConfigFile, 1, seed::kCooldown1, QStringLiteral("config.json"), QStringLiteral("JSON"),
                  R"({"fridge": "cryostat-A", "ramp": [300, 4, 0.012]})", kSeedBase);

    // Does not go through addSampleFile(), which would store content: this record states a size
    // and an objectKey, but state.objects gets no entry for it.
    FileVersion announced;
    announced.uuid = seed::kAnnouncedFile;
    announced.versionId = 1;
    announced.name = QStringLiteral("pending.h5");
    announced.filename = QStringLiteral("pending.h5");
    announced.fileGenerator = QStringLiteral("sondrix");
    announced.creator = seed::kAlice;
    announced.collected = kSeedBase + kDay;
    announced.size = 1024;
    announced.type = QStringLiteral("HDF5");
    announced.created = kSeedBase + kDay;
    announced.modified = kSeedBase + kDay;
    announced.datasetUuid = seed::kCooldown2;
    announced.objectKey = QStringLiteral("%1/1/pending.h5").arg(seed::kAnnouncedFile);
    state.files.append(announced);
}

}  // namespace

// Each call draws a new salt, so the sample users get different hashes although they share one
// password.
void User::setPassword(const QString& password)
{
    // 16 bytes are exactly four quint32 values; generate() fills whole words, so the length must
    // stay a multiple of four.
    salt.resize(16);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                         reinterpret_cast<quint32*>(salt.data() + salt.size()));
    passwordHash = hashPassword(salt, password);
}

// While no hash is set, every password is refused, the empty one included. Otherwise the stored
// salt must reproduce the stored digest.
bool User::checkPassword(const QString& password) const
{
    return !passwordHash.isEmpty() && hashPassword(salt, password) == passwordHash;
}

// Defines a non-const and a const lookup for one list, both null when nothing matches. The field
// argument is the key: sub for users, uid for groups, uuid for the rest.
#define SONDRIX_LOOKUP(Type, name, list, field)                          \
    Type* ServerState::name(const QString& key)                          \
    {                                                                    \
        return findIn(list, key, [](const Type& x) { return x.field; }); \
    }                                                                    \
    const Type* ServerState::name(const QString& key) const              \
    {                                                                    \
        return findIn(list, key, [](const Type& x) { return x.field; }); \
    }

SONDRIX_LOOKUP(User, user, users, sub)
SONDRIX_LOOKUP(Group, group, groups, uid)
SONDRIX_LOOKUP(Schema, schema, schemas, uuid)
SONDRIX_LOOKUP(Resource, resource, resources, uuid)
SONDRIX_LOOKUP(Bucket, bucket, buckets, uuid)
SONDRIX_LOOKUP(Scope, scope, scopes, uuid)
SONDRIX_LOOKUP(Dataset, dataset, datasets, uuid)
#undef SONDRIX_LOOKUP

FileVersion* ServerState::file(const QString& uuid, qint64 versionId)
{
    for (FileVersion& f : files) {
        if (f.uuid == uuid && f.versionId == versionId) {
            return &f;
        }
    }
    return nullptr;
}

// Lists versions, not files: Cooldown run 1 of the sample data gives three entries, two for
// notes.txt and one for config.json.
QList<const FileVersion*> ServerState::filesOf(const QString& datasetUuid) const
{
    QList<const FileVersion*> out;
    for (const FileVersion& f : files) {
        if (f.datasetUuid == datasetUuid) {
            out.append(&f);
        }
    }
    return out;
}

// Entries come in the order they were added, not sorted by versionId. An unknown uuid gives an
// empty list.
QList<const FileVersion*> ServerState::versionsOf(const QString& fileUuid) const
{
    QList<const FileVersion*> out;
    for (const FileVersion& f : files) {
        if (f.uuid == fileUuid) {
            out.append(&f);
        }
    }
    return out;
}

QStringList ServerState::groupsOfUser(const QString& sub) const
{
    QStringList out;
    for (const Group& g : groups) {
        if (g.users.contains(sub)) {
            out.append(g.uid);
        }
    }
    return out;
}

// Membership is direct or through a single group that holds both the user and the scope; being in
// one group while another has the scope is not enough. Role, enabled state and archiving play no
// part here.
bool ServerState::isMember(const User& u, const Scope& s) const
{
    if (s.users.contains(u.sub)) {
        return true;
    }
    for (const Group& g : groups) {
        if (g.users.contains(u.sub) && g.scopes.contains(s.uuid)) {
            return true;
        }
    }
    return false;
}

// isAdmin() makes membership unnecessary, and in the sample data it is the only way to see the
// archive. Membership alone gives Carol the sensor scope but not the lab.
bool ServerState::canSee(const User& u, const Scope& s) const
{
    return u.isAdmin() || isMember(u, s);
}

// Adds to what the lists already hold and clears nothing. After a second call user() would still
// return the first record of each sample user, so a different password would not take effect
// there. The helpers share only the fixed identifiers and never look up each other's records.
void ServerState::seedBasic(const QString& password)
{
    seedUsers(*this, password);
    seedStorage(*this);
    seedSchemas(*this);
    seedScopes(*this);
    seedGroups(*this);
    seedDatasets(*this);
    seedFiles(*this);
}

}  // namespace sondrix::devserver
