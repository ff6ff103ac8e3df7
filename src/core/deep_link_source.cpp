/*
 * Passes opened links on as Qt signals, with URLs turned into text first so that they take the
 * same route as plain links.
 */
#include "core/deep_link_source.h"

namespace sondrix::core {

DeepLinkSource::DeepLinkSource(QObject* parent) : QObject(parent) {}

void DeepLinkSource::publish(const QString& link)
{
    // Trimming serves the emptiness test only; listeners get the link untrimmed.
    if (!link.trimmed().isEmpty()) {
        emit linkOpened(link);
    }
}

void DeepLinkSource::publishRefused(const QString& excerpt)
{
    emit linkRefused(excerpt);
}

void DeepLinkSource::publishUrl(const QUrl& url)
{
    // An empty URL gives an empty text, which publish drops.
    publish(url.toString(QUrl::FullyEncoded));
}

}  // namespace sondrix::core
