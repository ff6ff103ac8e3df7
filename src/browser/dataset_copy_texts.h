#pragma once
// The texts the dataset menus put on the clipboard: identifiers, web links, the details text and loading
// snippets for the platform's Python package. Names and identifiers enter a snippet only as escaped Python
// string literals, and comments never hold a line break, so a pasted snippet runs only what it shows.
// THREADING: pure functions.
#include <vector>

#include <QString>

#include "browser/dataset_db.h"

namespace sondrix::browser {

// The uuid with every "-" removed.
QString uuid32(const DatasetDB& dataset);
// One field per line, from "dataset: {" to "}".
QString datasetDetailsToString(const DatasetDB& dataset);
// Loads one dataset and, per group of data files, its xarray view.
QString datasetPythonSnippet(const DatasetDB& dataset);

// What the multi-selection menu copies for "uuids", "altuids", "links" and "python"; empty for any other key.
QString multiDatasetCopyText(const std::vector<DatasetDBPtr>& datasets, const QString& key);

// `text` as a Python string literal between `quote` characters: backslashes, the quote and every control
// or line-separating character escaped.
QString pythonStringLiteral(const QString& text, QChar quote);
// `text` for a "#" comment: every line-breaking character becomes a blank.
QString pythonCommentText(const QString& text);

}  // namespace sondrix::browser
