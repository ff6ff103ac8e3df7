#pragma once
// The published version list "sondrix_versions.json": the releases of the application with their status,
// downloads, changelog and features, read whole or not at all.
// THREADING: plain values; the fetch runs on the calling (main) thread.
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "rest/json.h"

namespace sondrix::client {

class VersionListError : public std::runtime_error {
public:
    explicit VersionListError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct SondrixVersion {
    QString releaseDate;
    QString status;
    bool deprecated = false;
    bool forceUpdate = false;
    std::optional<QString> windowsUrl;
    std::optional<QString> macosUrl;
    std::optional<QString> appimageUrl;
    std::optional<QString> debUrl;
    std::optional<QString> rpmUrl;
    QString changelog;
    QStringList features;

    // Throws VersionListError naming the key when a required key is missing or a value has another type.
    static SondrixVersion fromJson(const rest::Json& entry);
    bool operator==(const SondrixVersion&) const = default;
};

struct SondrixVersionInfo {
    QString latestVersion;
    QString minimumSupportedVersion;
    // In document order.
    std::vector<std::pair<QString, SondrixVersion>> versions;

    static SondrixVersionInfo fromJson(const rest::Json& document);
    const SondrixVersion* find(const QString& version) const;
};

// The address of the list: the published-files host and "/sondrix_versions.json".
QString versionListUrl();

// A plain GET without credentials. Any status but 200 fails with "Failed to load Sondrix version info"; a
// body that is not the list fails with VersionListError; transport errors pass through.
QCoro::Task<SondrixVersionInfo> fetchSondrixVersionInfo();

}  // namespace sondrix::client
