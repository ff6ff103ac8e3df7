// Reads outside bytes as the published server list, the way the app does after fetching it: the first
// byte picks the content type the body arrived with, the rest is the body. Only a ServerListError may
// come out; anything else (another exception, a crash) is a fault.
#include <cstddef>
#include <cstdint>

#include "client/server_info.h"
#include "published_document.h"

using namespace sondrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QByteArray contentTypes[] = {
        QByteArray(),
        QByteArrayLiteral("application/json"),
        QByteArrayLiteral("application/json; charset=utf-8"),
        QByteArrayLiteral("text/plain; charset=latin1"),
        QByteArrayLiteral("application/json; charset=utf-16"),
        QByteArrayLiteral("application/json; charset=unknown-set"),
    };
    try {
        const auto document = fuzz::publishedDocument(data, size, contentTypes);
        if (!document) {
            return 0;
        }
        const auto configs = client::ServerInfoMgr::configsFromDocument(*document);
        for (const auto& config : configs) {
            (void)config.name.size();
        }
    } catch (const client::ServerListError&) {
    }
    return 0;
}
