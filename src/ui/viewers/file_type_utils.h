#pragma once
// The file-type tests by extension and the choice of the viewer for a file version. The extension is the text
// after the last "." of the name, lower-cased; a name without "." is its own extension.
// THREADING: pure functions, any thread.
#include <QString>

#include "browser/file_db.h"
#include "rest/model/enums.h"

namespace sondrix::ui::viewers {

QString fileExtension(const QString& fileName);

bool isHDF5File(const QString& fileName);
bool isPdfFile(const QString& fileName);
bool isHtmlFile(const QString& fileName);
bool isJupyterNb(const QString& fileName);
bool isSupportedImage(const QString& fileName);
bool isSupportedText(const QString& fileName);
bool isSupportedCode(const QString& fileName);
bool isMarkdown(const QString& fileName);
bool isJSON(const QString& fileName);

// The server file type recorded for a file taken from disk.
rest::FileType infearTypeFromExtension(const QString& fileName);

enum class ViewerKind {
    DataExplorer,  // the plot grid, unconditionally
    Hdf5Check,     // the plot grid once the engine says it can plot the file
    Json,
    Markdown,
    Code,
    Text,
    Image,
    Notebook,
    Html,
    Pdf,
    NotPreviewable,
};

QString viewerKindName(ViewerKind kind);

// Types that name a data file decide whatever the extension; JSON, Markdown, code and text extensions work with
// any other type; images, notebooks, web pages, PDF and HDF5 extensions only count for an unknown type.
ViewerKind chooseViewer(browser::FileDBType type, const QString& fileName);

}  // namespace sondrix::ui::viewers
