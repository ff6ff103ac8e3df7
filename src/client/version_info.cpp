/*
 * Fetches the published version list and converts it to plain values. The fetch awaits the parsed
 * JSON and hands it to SondrixVersionInfo::fromJson, which reads the required top-level keys and
 * has SondrixVersion::fromJson build each release. Small helpers carry the type rules: some throw
 * VersionListError for an absent key, others let an absent or null one pass as not given. Since
 * errors are thrown and no partial result is returned, one bad release rejects the entire list.
 */
#include "client/version_info.h"

#include "client/server_info.h"
#include "rest/http/http_client.h"

namespace sondrix::client {

namespace {

// The reference points into `object`, so it holds only while that document lives. A null value
// counts as present here and then fails the type check in text or flag.
const rest::Json& member(const rest::Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        throw VersionListError(QStringLiteral("the version list has no \"%1\"").arg(QLatin1String(key)));
    }
    return *it;
}

QString text(const rest::Json& object, const char* key)
{
    const rest::Json& value = member(object, key);
    if (!value.is_string()) {
        throw VersionListError(QStringLiteral("\"%1\" of the version list is not a string").arg(QLatin1String(key)));
    }
    return QString::fromStdString(value.get<std::string>());
}

bool flag(const rest::Json& object, const char* key)
{
    const rest::Json& value = member(object, key);
    if (!value.is_boolean()) {
        throw VersionListError(QStringLiteral("\"%1\" of the version list is not a boolean").arg(QLatin1String(key)));
    }
    return value.get<bool>();
}

// Gives null for an absent or null key and also for a parent that is no object, while a value of
// another type throws. The pointer goes into `parent` and can be handed straight to address, which
// accepts null.
const rest::Json* object(const rest::Json& parent, const char* key)
{
    if (!parent.is_object()) {
        return nullptr;
    }
    const auto it = parent.find(key);
    if (it == parent.end() || it->is_null()) {
        return nullptr;
    }
    if (!it->is_object()) {
        throw VersionListError(QStringLiteral("\"%1\" of the version list is not an object").arg(QLatin1String(key)));
    }
    return &*it;
}

// A download address that is absent means only that this download is not offered.
std::optional<QString> address(const rest::Json* parent, const char* key)
{
    // A platform without an entry arrives here as null: when "downloads" holds only "windows",
    // object gives null for "linux" and the three Linux addresses stay unset.
    if (!parent) {
        return std::nullopt;
    }
    const auto it = parent->find(key);
    if (it == parent->end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw VersionListError(QStringLiteral("\"%1\" of the version list is not a string").arg(QLatin1String(key)));
    }
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

SondrixVersion SondrixVersion::fromJson(const rest::Json& entry)
{
    if (!entry.is_object()) {
        throw VersionListError(QStringLiteral("a version of the version list is not an object"));
    }
    SondrixVersion v;
    v.releaseDate = text(entry, "release_date");
    v.status = text(entry, "status");
    v.deprecated = flag(entry, "deprecated");
    v.forceUpdate = flag(entry, "force_update");
    // Without "downloads" the release is still accepted, with all five addresses unset.
    if (const rest::Json* downloads = object(entry, "downloads")) {
        v.windowsUrl = address(object(*downloads, "windows"), "url");
        v.macosUrl = address(object(*downloads, "macos"), "url");
        const rest::Json* linuxDownloads = object(*downloads, "linux");
        v.appimageUrl = address(linuxDownloads, "appimage_url");
        v.debUrl = address(linuxDownloads, "deb_url");
        v.rpmUrl = address(linuxDownloads, "rpm_url");
    }
    v.changelog = text(entry, "changelog");
    if (const auto it = entry.find("features"); it != entry.end() && !it->is_null()) {
        if (!it->is_array()) {
            throw VersionListError(QStringLiteral("\"features\" of the version list is not a list"));
        }
        for (const rest::Json& feature : *it) {
            if (!feature.is_string()) {
                throw VersionListError(QStringLiteral("a feature of the version list is not a string"));
            }
            v.features.append(QString::fromStdString(feature.get<std::string>()));
        }
    }
    return v;
}

SondrixVersionInfo SondrixVersionInfo::fromJson(const rest::Json& document)
{
    if (!document.is_object()) {
        throw VersionListError(QStringLiteral("the version list is not an object"));
    }
    SondrixVersionInfo info;
    info.latestVersion = text(document, "latest_version");
    info.minimumSupportedVersion = text(document, "minimum_supported_version");
    text(document, "releases_url");  // must be a string; its value is not used
    const rest::Json& versions = member(document, "versions");
    if (!versions.is_object()) {
        throw VersionListError(QStringLiteral("\"versions\" of the version list is not an object"));
    }
    // Nothing checks that the latest or minimum version is among these keys, so a find for either
    // can return null.
    for (auto it = versions.begin(); it != versions.end(); ++it) {
        info.versions.emplace_back(QString::fromStdString(it.key()), SondrixVersion::fromJson(it.value()));
    }
    return info;
}

// Compares the text exactly, so "1.2" does not find "1.2.0"; an unlisted version gives null. The
// pointer goes into `versions` and is valid only while this object lives and that vector is
// unchanged.
const SondrixVersion* SondrixVersionInfo::find(const QString& version) const
{
    for (const auto& [key, value] : versions) {
        if (key == version) {
            return &value;
        }
    }
    return nullptr;
}

QString versionListUrl()
{
    // fetchSondrixVersionInfo spells out the same path for its own request, so the two must be
    // changed together.
    return rest::http::joinUrl(publishedBaseUrl(), QStringLiteral("/sondrix_versions.json"));
}

QCoro::Task<SondrixVersionInfo> fetchSondrixVersionInfo()
{
    const QString path = QStringLiteral("/sondrix_versions.json");
    // An empty problem gives the general load failure; other text becomes the end of a sentence,
    // so "is empty" reads "the version list is empty".
    std::function<void(const QString&)> fail = [](const QString& problem) {
        throw VersionListError(problem.isEmpty() ? QStringLiteral("Failed to load Sondrix version info")
                                                 : QStringLiteral("the version list ") + problem);
    };
    const rest::Json document = co_await fetchPublishedJson(path, std::move(fail));
    co_return SondrixVersionInfo::fromJson(document);
}

}  // namespace sondrix::client
