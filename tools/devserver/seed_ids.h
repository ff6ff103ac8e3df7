/*
 * Fixed string keys that the seeding code stores in its records and that other code can use to
 * name the same records. User keys are short plain names; the rest are UUID-shaped, with a first
 * block that repeats one digit per kind of record and a last block that counts within the kind.
 */
#pragma once
// Identifiers of the fixed world that ServerState::seedBasic() creates, for tests and sample data.
#include <QString>

namespace sondrix::devserver::seed {

// These are User::sub values, not roles: the key "scopeadmin" belongs to a user whose role is
// "scope_admin". The sample email addresses are built from them too.
inline const QString kSuperuser = QStringLiteral("superuser");
inline const QString kAdmin = QStringLiteral("admin");
inline const QString kScopeAdmin = QStringLiteral("scopeadmin");
inline const QString kAlice = QStringLiteral("alice");  // a plain user, member of the lab scope
inline const QString kBob = QStringLiteral("bob");      // a disabled account
inline const QString kCarol = QStringLiteral("carol");  // no role, member through a group only

inline const QString kResource = QStringLiteral("11111111-0000-4000-8000-000000000001");
inline const QString kDataBucket = QStringLiteral("22222222-0000-4000-8000-000000000001");
inline const QString kArchiveBucket = QStringLiteral("22222222-0000-4000-8000-000000000002");
inline const QString kMeasurementSchema = QStringLiteral("33333333-0000-4000-8000-000000000001");
inline const QString kLegacySchema = QStringLiteral("33333333-0000-4000-8000-000000000002");
inline const QString kLabScope = QStringLiteral("44444444-0000-4000-8000-000000000001");
inline const QString kSensorScope = QStringLiteral("44444444-0000-4000-8000-000000000002");
inline const QString kArchiveScope = QStringLiteral("44444444-0000-4000-8000-000000000003");
inline const QString kPhysicsGroup = QStringLiteral("55555555-0000-4000-8000-000000000001");
inline const QString kFederatedGroup = QStringLiteral("55555555-0000-4000-8000-000000000002");
inline const QString kCooldown1 = QStringLiteral("66666666-0000-4000-8000-000000000001");
inline const QString kCooldown2 = QStringLiteral("66666666-0000-4000-8000-000000000002");
inline const QString kSensorSweep = QStringLiteral("66666666-0000-4000-8000-000000000003");
// Both versions share this uuid, so ServerState::file() needs the version number as well.
inline const QString kNotesFile = QStringLiteral("77777777-0000-4000-8000-000000000001");  // versions 1 and 2
inline const QString kConfigFile = QStringLiteral("77777777-0000-4000-8000-000000000002");
// Has a file record but no stored content.
inline const QString kAnnouncedFile = QStringLiteral("77777777-0000-4000-8000-000000000003");

}  // namespace sondrix::devserver::seed
