#pragma once
// Reading an opened link: which dataset it names, checked before anything is looked up.
#include <QString>

namespace sondrix::core {

// Outcome of reading one link.
enum class DeepLinkKind {
    Dataset,           // "dataset/<uuid>" with a well-formed uuid
    NotInterpretable,  // not a link of the dataset form (also: "dataset" without a second segment)
    NotAUuid,          // the dataset form, but the second segment is not a uuid
};

struct ParsedDeepLink {
    DeepLinkKind kind = DeepLinkKind::NotInterpretable;
    // The second path segment as it stood in the link (percent-decoded); empty when there is none.
    QString segment;
    // For Dataset: the uuid in its canonical form (36 lower-case characters with dashes).
    QString datasetUuid;
};

// The path's first segment must be "dataset" and the second the dataset's uuid. Scheme, host, further
// segments and the query are not looked at, so web links and custom-scheme links of the same path pass.
ParsedDeepLink parseDeepLink(const QString& link);

// The canonical form of a uuid written with dashes (8-4-4-4-12) or as 32 hex digits, in either case;
// empty when the text is no RFC 4122 uuid (version digit 0 to 8, variant 8 to b; nil and max pass).
QString checkedUuid(const QString& text);

}  // namespace sondrix::core
