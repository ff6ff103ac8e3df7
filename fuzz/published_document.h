#pragma once
// A published file (server list, version list) as the app reads it after fetching: the first input byte picks
// the content type the body arrived with, the rest is the body, decoded in its character set and parsed as
// JSON. Shared by the fuzz targets of both lists.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <QByteArray>
#include <QString>

#include "client/server_info.h"
#include "rest/json.h"

namespace sondrix::fuzz {

// The parsed document; none for an empty input or a body that is not JSON. Decoding errors propagate.
inline std::optional<rest::Json> publishedDocument(const std::uint8_t* data, std::size_t size,
                                                   std::span<const QByteArray> contentTypes)
{
    if (size < 1) {
        return std::nullopt;
    }
    const QByteArray& contentType = contentTypes[data[0] % contentTypes.size()];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QString decoded = client::ServerInfoMgr::decodeBody(body, contentType);
    const QByteArray utf8 = decoded.toUtf8();
    auto document = rest::Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (document.is_discarded()) {
        return std::nullopt;
    }
    return document;
}

}  // namespace sondrix::fuzz
