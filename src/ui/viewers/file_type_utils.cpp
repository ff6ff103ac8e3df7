/*
 * Maps file names, and in chooseViewer also a database file type, to the viewer that shows them.
 * The name predicates compare the text after the last dot with fixed lists, through hasExtension
 * and fileExtension; chooseViewer combines them with the type in a fixed order of preference. No
 * state is kept and no file is opened, so the answers rest on the arguments alone.
 */
#include "ui/viewers/file_type_utils.h"

#include <initializer_list>

namespace sondrix::ui::viewers {

namespace {

bool hasExtension(const QString& fileName, std::initializer_list<const char*> extensions)
{
    // fileExtension returns lower case and the comparison is exact, so candidates must be written
    // in lower case and without a dot, or they never match.
    const QString ext = fileExtension(fileName);
    for (const char* candidate : extensions) {
        if (ext == QLatin1String(candidate)) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString fileExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts: "data.tar.GZ" gives "gz". A name without a dot is returned whole,
    // so a file called "pdf" counts as a PDF; a name ending in a dot gives empty text.
    return (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
}

bool isHDF5File(const QString& fileName)
{
    return hasExtension(fileName, {"h5", "hdf5", "nc"});
}

bool isPdfFile(const QString& fileName)
{
    return hasExtension(fileName, {"pdf"});
}

bool isHtmlFile(const QString& fileName)
{
    // "svg" stands here and not with the images, so chooseViewer gives an .svg of type UNKNOWN the
    // Html viewer.
    return hasExtension(fileName, {"html", "svg"});
}

bool isJupyterNb(const QString& fileName)
{
    return hasExtension(fileName, {"ipynb"});
}

bool isSupportedImage(const QString& fileName)
{
    return hasExtension(fileName, {"jpg", "jpeg", "png", "gif", "bmp", "wbmp", "webp", "ico", "raw", "tiff", "tif"});
}

bool isSupportedText(const QString& fileName)
{
    return hasExtension(fileName, {"txt", "log", "texinfo", "bib", "ftxt", "csv"});
}

bool isSupportedCode(const QString& fileName)
{
    return hasExtension(fileName, {"py", "diff", "yaml", "yml", "sh", "ini", "cfg", "conf", "config", "properties",
                                   "java", "js", "ts", "dart", "r", "rmd", "rst", "tex", "texi"});
}

bool isMarkdown(const QString& fileName)
{
    return hasExtension(fileName, {"md", "markdown", "mdown", "mkd"});
}

bool isJSON(const QString& fileName)
{
    return hasExtension(fileName, {"json"});
}

rest::FileType infearTypeFromExtension(const QString& fileName)
{
    if (isHDF5File(fileName)) {
        return rest::FileType::hDF5;
    }
    if (isJSON(fileName)) {
        return rest::FileType::JSON;
    }
    return rest::FileType::UNKNOWN;
}

QString viewerKindName(ViewerKind kind)
{
    switch (kind) {
        case ViewerKind::DataExplorer:
            return QStringLiteral("DataExplorer");
        case ViewerKind::Hdf5Check:
            return QStringLiteral("Hdf5Check");
        case ViewerKind::Json:
            return QStringLiteral("Json");
        case ViewerKind::Markdown:
            return QStringLiteral("Markdown");
        case ViewerKind::Code:
            return QStringLiteral("Code");
        case ViewerKind::Text:
            return QStringLiteral("Text");
        case ViewerKind::Image:
            return QStringLiteral("Image");
        case ViewerKind::Notebook:
            return QStringLiteral("Notebook");
        case ViewerKind::Html:
            return QStringLiteral("Html");
        case ViewerKind::Pdf:
            return QStringLiteral("Pdf");
        case ViewerKind::NotPreviewable:
            return QStringLiteral("NotPreviewable");
    }
    return {};
}

ViewerKind chooseViewer(browser::FileDBType type, const QString& fileName)
{
    using browser::FileDBType;
    // The type outranks the name here: an HDF5_CACHE entry called "a.json" still gets
    // DataExplorer.
    if (type == FileDBType::HDF5_NETCDF || type == FileDBType::HDF5_CACHE) {
        return ViewerKind::DataExplorer;
    }
    if (type == FileDBType::HDF5) {
        return ViewerKind::Hdf5Check;
    }
    if (type == FileDBType::JSON || isJSON(fileName)) {
        return ViewerKind::Json;
    }
    if (isMarkdown(fileName)) {
        return ViewerKind::Markdown;
    }
    if (isSupportedCode(fileName)) {
        return ViewerKind::Code;
    }
    // Comes after Markdown and code, so a TEXT entry named "notes.md" gets Markdown and "run.py"
    // gets Code, while "photo.png" of type TEXT is shown as Text.
    if (type == FileDBType::TEXT || isSupportedText(fileName)) {
        return ViewerKind::Text;
    }
    // From here the name counts only for UNKNOWN: an entry of another type that got this far is
    // NotPreviewable whatever its name.
    if (type == FileDBType::UNKNOWN) {
        if (isSupportedImage(fileName)) {
            return ViewerKind::Image;
        }
        if (isJupyterNb(fileName)) {
            return ViewerKind::Notebook;
        }
        if (isHtmlFile(fileName)) {
            return ViewerKind::Html;
        }
        if (isPdfFile(fileName)) {
            return ViewerKind::Pdf;
        }
        if (isHDF5File(fileName)) {
            return ViewerKind::Hdf5Check;
        }
    }
    return ViewerKind::NotPreviewable;
}

}  // namespace sondrix::ui::viewers
