// Reads outside bytes as the published server list, the way the app does after fetching it: the first
// byte picks the content type the body arrived with, the rest is the body. Only a ServerListError may
// come out; anything else (another exception, a crash) is a fault.
#include <cstddef>
#include <cstdint>

#include "client/server_info.h"
#include "rest/json.h"

using namespace sondrix;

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
        QByteArrayLiteral("application/json; charset=utf-16"),
        QByteArrayLiteral("application/json; charset=unknown-set"),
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
        const auto configs = client::ServerInfoMgr::configsFromDocument(document);
        for (const auto& config : configs) {
            (void)config.name.size();
        }
    } catch (const client::ServerListError&) {
    }
    return 0;
}
