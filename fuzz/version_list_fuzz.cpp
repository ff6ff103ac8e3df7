// Reads outside bytes as the published version list, the way the version check does after fetching it: the
// first byte picks the content type the body arrived with, the rest is the body; then every version text is
// parsed and ordered against the latest one. Only a VersionListError or a SemanticVersionFormatError may
// come out; anything else (another exception, a crash) is a fault.
#include <cstddef>
#include <cstdint>

#include "client/server_info.h"
#include "client/version_info.h"
#include "core/semantic_version.h"
#include "published_document.h"

using namespace sondrix;

namespace {

void order(const client::SondrixVersionInfo& info)
{
    try {
        const core::SemanticVersion latest = core::SemanticVersion::parse(info.latestVersion);
        for (const auto& [key, entry] : info.versions) {
            try {
                const core::SemanticVersion v = core::SemanticVersion::parse(key);
                (void)(v < latest);
                (void)(latest < v);
                (void)v.hasPreReleaseWord(QStringLiteral("beta"));
            } catch (const core::SemanticVersionFormatError&) {
            }
            (void)entry.features.size();
        }
    } catch (const core::SemanticVersionFormatError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QByteArray contentTypes[] = {
        QByteArray(),
        QByteArrayLiteral("application/json"),
        QByteArrayLiteral("application/json; charset=utf-8"),
        QByteArrayLiteral("text/plain; charset=latin1"),
    };
    try {
        const auto document = fuzz::publishedDocument(data, size, contentTypes);
        if (!document) {
            return 0;
        }
        order(client::SondrixVersionInfo::fromJson(*document));
    } catch (const client::VersionListError&) {
    } catch (const client::ServerListError&) {
    }
    return 0;
}
