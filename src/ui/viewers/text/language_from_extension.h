#pragma once
// The highlighting language of a file name. The extension (the text after the last ".", the whole name without
// one) is compared as written, upper and lower case distinct; no match gives "plaintext".
// THREADING: pure function, any thread.
#include <QString>

namespace sondrix::ui::viewers {

QString getLanguageFromExtension(const QString& fileName);
// How many extensions the table knows.
int languageTableSize();

}  // namespace sondrix::ui::viewers
