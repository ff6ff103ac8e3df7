/*
 * Defines software versions and the releases that bundle them. A release is created from ids of
 * minimum versions but read back with whole version records nested inside it. Each version record
 * says by its type which of the three programs it belongs to. Create and read versions have a
 * default for needsUpdate, while the update body keeps an unset flag unset.
 */
#pragma once
// Releases and software versions.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"

namespace sondrix::rest {

// Takes only the minimum versions, by id; the release id, the date and the current versions appear
// only in ReleaseReadFields.
struct ReleaseCreateFields {
    using Self = ReleaseCreateFields;
    static constexpr const char* kName = "ReleaseCreate";

    bool betaRelease{};
    // Starts at 0 like the two ids below, so a forgotten id is not visible as unset.
    qint64 minVersionCorvaneId{};
    qint64 minVersionSondrixId{};
    qint64 minVersionTamselId{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(betaRelease, "beta_release"),
                               SONDRIX_REST_FIELD(minVersionCorvaneId, "min_version_corvane_id"),
                               SONDRIX_REST_FIELD(minVersionSondrixId, "min_version_sondrix_id"),
                               SONDRIX_REST_FIELD(minVersionTamselId, "min_version_tamsel_id"));
    }
};

// Carries six VersionRead values: a current and a minimum one for each program.
struct ReleaseReadFields {
    using Self = ReleaseReadFields;
    static constexpr const char* kName = "ReleaseRead";

    qint64 releaseId{};
    UtcDateTime releaseDate{};
    bool betaRelease{};
    // The field struct of VersionRead comes further down, so the name has to be declared before
    // this point. The member name does not enforce the program; that is stated by the type inside
    // the nested record.
    VersionRead corvaneVersion{};
    VersionRead sondrixVersion{};
    VersionRead tamselVersion{};
    // The key is "min_corvane_version" here but "min_version_corvane_id" on creation: both the
    // word order and the kind of value differ.
    VersionRead minCorvaneVersion{};
    VersionRead minSondrixVersion{};
    VersionRead minTamselVersion{};

    static constexpr auto fields()
    {
        return std::make_tuple(
            SONDRIX_REST_FIELD(releaseId, "release_id"), SONDRIX_REST_FIELD(releaseDate, "release_date"),
            SONDRIX_REST_FIELD(betaRelease, "beta_release"), SONDRIX_REST_FIELD(corvaneVersion, "corvane_version"),
            SONDRIX_REST_FIELD(sondrixVersion, "sondrix_version"), SONDRIX_REST_FIELD(tamselVersion, "tamsel_version"),
            SONDRIX_REST_FIELD(minCorvaneVersion, "min_corvane_version"),
            SONDRIX_REST_FIELD(minSondrixVersion, "min_sondrix_version"),
            SONDRIX_REST_FIELD(minTamselVersion, "min_tamsel_version"));
    }
};

// Has no id and no release date, which only the read record has.
struct VersionCreateFields {
    using Self = VersionCreateFields;
    static constexpr const char* kName = "VersionCreate";

    // Starts as corvane when value-initialised, so a type that was left out cannot be told from a
    // chosen one.
    SoftwareType type{};
    QString version{};
    QString versionNotes{};
    QString versionUrl{};
    // The struct alone starts unset; the builder's defaults() turns that into false.
    std::optional<bool> needsUpdate{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(type, "type"), SONDRIX_REST_FIELD(version, "version"),
                               SONDRIX_REST_FIELD(versionNotes, "version_notes"),
                               SONDRIX_REST_FIELD(versionUrl, "version_url"),
                               SONDRIX_REST_FIELD(needsUpdate, "needs_update"));
    }
    static void defaults(Builder<Self>& b);
};

// Nested six times in ReleaseReadFields, so a change to its members or keys alters release bodies
// too.
struct VersionReadFields {
    using Self = VersionReadFields;
    static constexpr const char* kName = "VersionRead";

    // A qint64, the same type as the minimum version ids in ReleaseCreateFields.
    qint64 id{};
    SoftwareType type{};
    QString version{};
    UtcDateTime versionReleaseDate{};
    QString versionNotes{};
    QString versionUrl{};
    std::optional<bool> needsUpdate{};

    static constexpr auto fields()
    {
        return std::make_tuple(
            SONDRIX_REST_FIELD(id, "id"), SONDRIX_REST_FIELD(type, "type"), SONDRIX_REST_FIELD(version, "version"),
            SONDRIX_REST_FIELD(versionReleaseDate, "version_release_date"),
            SONDRIX_REST_FIELD(versionNotes, "version_notes"), SONDRIX_REST_FIELD(versionUrl, "version_url"),
            SONDRIX_REST_FIELD(needsUpdate, "needs_update"));
    }
    static void defaults(Builder<Self>& b);
};

// Has no type or version member, so this body can change the notes, the url and the flag but not
// which version it describes.
struct VersionUpdateFields {
    using Self = VersionUpdateFields;
    static constexpr const char* kName = "VersionUpdate";

    std::optional<QString> versionNotes{};
    std::optional<QString> versionUrl{};
    // Has no default because a body that only changes the notes would otherwise also carry
    // needs_update as false and could clear a flag that was true.
    std::optional<bool> needsUpdate{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(versionNotes, "version_notes"),
                               SONDRIX_REST_FIELD(versionUrl, "version_url"),
                               SONDRIX_REST_FIELD(needsUpdate, "needs_update"));
    }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::ReleaseCreateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::ReleaseReadFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::VersionCreateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::VersionReadFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::VersionUpdateFields)
