#pragma once
// One download attempt of a file version from its signed storage link: the body streams into "<path>.part"
// while its MD5 digest is computed, the digest is compared with the one the store announced (or, without
// one, the size with the expected size), and only a verified file is moved to its path. A failed attempt
// leaves no partial file and the path as it was. Retries and bookkeeping belong to the caller.
// THREADING: main thread only.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include "rest/http/http_client.h"

namespace sondrix::client {

// Bytes received so far and the total (-1 when the reply carried no usable length).
using ReceiveProgress = std::function<void(qint64 received, qint64 total)>;

// The digest the store announced, as 32 lower-case hexadecimal digits: "content-md5" (Base64) first, else a
// single-part "etag"; none when neither says. Fails when either header occurs twice or "content-md5" is not
// Base64.
std::optional<QString> extractMd5(const rest::http::Headers& headers);

// GET of the link on `client` (the plain client; no receive time-out) into `finalPath`. Fails with the
// client's HttpFailure, S3DownloadException (a status other than 200, a size that differs without a digest),
// ChecksumException (a digest that differs) or the file system's error.
QCoro::Task<> downloadAndVerify(rest::http::HttpClient& client, QUrl link, QString finalPath, qint64 expectedSize,
                                QString fileName, ReceiveProgress onProgress = {});

}  // namespace sondrix::client
