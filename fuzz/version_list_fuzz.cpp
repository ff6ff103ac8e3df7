// Reads outside bytes as the published version list, the way the version check does after fetching it: the
// first byte picks the content type the body arrived with, the rest is the body; then every version text is
// parsed and ordered against the latest one. Only a VersionListError or a SemanticVersionFormatError may
// come out; anything else (another exception, a crash) is a fault.
#include <cstddef>
#include <cstdint>

#include "client/server_info.h"
#include "client/version_info.h"
#include "core/semantic_version.h"
#include "rest/json.h"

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
    if (size < 1) {
        return 0;
    }
    static const QByteArray contentTypes[] = {
        QByteArray(),
        QByteArrayLiteral("application/json"),
        QByteArrayLiteral("application/json; charset=utf-8"),
        QByteArrayLiteral("text/plain; charset=latin1"),
    };
    const QByteArray& contentType = contentTypes[data[0] % std::size(contentTypes)];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    try {
        const QString decoded = client::ServerInfoMgr::decodeBody(body, contentType);
        const QByteArray utf8 = decoded.toUtf8();
        const auto document = rest::Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
        if (document.is_discarded()) {
            return 0;
        }
        order(client::SondrixVersionInfo::fromJson(document));
    } catch (const client::VersionListError&) {
    } catch (const client::ServerListError&) {
    }
    return 0;
}
