/*
 * Checks how a file's stored type and name select a viewer, how an extension is cut from a name,
 * and which server type or highlighting language that extension leads to. The dispatch part is
 * table-driven: one parameterised body runs once per row, so a new rule is covered by adding a
 * row. The other tests are direct calls with fixed inputs. They create no widget or file and pass
 * no state to one another.
 */
#include <gtest/gtest.h>

#include "ui/viewers/file_type_utils.h"
#include "ui/viewers/text/language_from_extension.h"

using namespace sondrix::ui::viewers;
using sondrix::browser::FileDBType;

namespace {

// One row of the dispatch table. The name points at a string literal, so rows can be copied freely
// and own nothing.
struct DispatchCase {
    FileDBType type;
    const char* name;
    ViewerKind expected;
};

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, ChoosesTheViewerByTypeThenExtension)
{
    const DispatchCase& c = GetParam();
    // Compares the printable names instead of the enumerators, so a failing row reports both kinds
    // as words, followed by the file name and type that produced them.
    EXPECT_EQ(viewerKindName(chooseViewer(c.type, QString::fromUtf8(c.name))), viewerKindName(c.expected))
        << c.name << " as " << printEnum(c.type).toStdString();
}

// Several rows differ only in type, to pin which rule wins: paper.pdf is Pdf for UNKNOWN but
// NotPreviewable for NDARRAY, and a .png is Image for UNKNOWN but Text for TEXT. The bare name
// "csv" gives Text because a name without a dot counts as its own extension, while "archive." has
// nothing after its dot and gives NotPreviewable.
INSTANTIATE_TEST_SUITE_P(Table, Dispatch,
                         ::testing::Values(
                             // Data-file types decide whatever the extension.
                             DispatchCase{FileDBType::HDF5_NETCDF, "scan.json", ViewerKind::DataExplorer},
                             DispatchCase{FileDBType::HDF5_CACHE, "cache.bin", ViewerKind::DataExplorer},
                             DispatchCase{FileDBType::HDF5, "data.json", ViewerKind::Hdf5Check},
                             // JSON, Markdown, code and text extensions work with any other type.
                             DispatchCase{FileDBType::JSON, "no_extension", ViewerKind::Json},
                             DispatchCase{FileDBType::NDARRAY, "meta.JSON", ViewerKind::Json},
                             DispatchCase{FileDBType::TEXT, "notes.md", ViewerKind::Markdown},
                             DispatchCase{FileDBType::UNKNOWN, "README.markdown", ViewerKind::Markdown},
                             DispatchCase{FileDBType::UNKNOWN, "script.PY", ViewerKind::Code},
                             DispatchCase{FileDBType::NDARRAY, "setup.cfg", ViewerKind::Code},
                             DispatchCase{FileDBType::TEXT, "whatever.bin", ViewerKind::Text},
                             DispatchCase{FileDBType::UNKNOWN, "run.log", ViewerKind::Text},
                             DispatchCase{FileDBType::UNKNOWN, "csv", ViewerKind::Text},
                             // Images, notebooks, web pages, PDF and HDF5 extensions only for an unknown type.
                             DispatchCase{FileDBType::UNKNOWN, "IMAGE.PNG", ViewerKind::Image},
                             DispatchCase{FileDBType::UNKNOWN, "frame.raw", ViewerKind::Image},
                             DispatchCase{FileDBType::TEXT, "photo.png", ViewerKind::Text},
                             DispatchCase{FileDBType::UNKNOWN, "analysis.ipynb", ViewerKind::Notebook},
                             DispatchCase{FileDBType::UNKNOWN, "plot.svg", ViewerKind::Html},
                             DispatchCase{FileDBType::UNKNOWN, "paper.pdf", ViewerKind::Pdf},
                             DispatchCase{FileDBType::NDARRAY, "paper.pdf", ViewerKind::NotPreviewable},
                             DispatchCase{FileDBType::UNKNOWN, "scan.h5", ViewerKind::Hdf5Check},
                             DispatchCase{FileDBType::NDARRAY, "scan.h5", ViewerKind::NotPreviewable},
                             DispatchCase{FileDBType::UNKNOWN, "README", ViewerKind::NotPreviewable},
                             DispatchCase{FileDBType::UNKNOWN, "archive.", ViewerKind::NotPreviewable},
                             DispatchCase{FileDBType::UNKNOWN, "archive.tar.gz", ViewerKind::NotPreviewable}));

TEST(FileTypes, ExtensionIsTheTextAfterTheLastDotLowerCased)
{
    EXPECT_EQ(fileExtension(QStringLiteral("a.tar.GZ")), QStringLiteral("gz"));
    // With no dot, the whole name is returned in lower case, not an empty string.
    EXPECT_EQ(fileExtension(QStringLiteral("Makefile")), QStringLiteral("makefile"));
    // A null QString compares equal to an empty one, so this accepts either.
    EXPECT_EQ(fileExtension(QStringLiteral("end.")), QString());
    // A full path is accepted as well as a bare name, and case is ignored.
    EXPECT_TRUE(isHDF5File(QStringLiteral("/data/run.NC")));
    // The last extension decides: here it is bak, so the inner .nc does not count.
    EXPECT_FALSE(isHDF5File(QStringLiteral("run.nc.bak")));
}

TEST(FileTypes, OnlyDataAndJsonExtensionsGiveAServerType)
{
    using sondrix::rest::FileType;
    EXPECT_EQ(infearTypeFromExtension(QStringLiteral("run.NC")), FileType::hDF5);
    EXPECT_EQ(infearTypeFromExtension(QStringLiteral("x.hdf5")), FileType::hDF5);
    EXPECT_EQ(infearTypeFromExtension(QStringLiteral("meta.json")), FileType::JSON);
    // Being previewable does not give a server type: run.log opens as Text and a .png as Image in
    // the table above, yet both are UNKNOWN here.
    EXPECT_EQ(infearTypeFromExtension(QStringLiteral("run.log")), FileType::UNKNOWN);
    EXPECT_EQ(infearTypeFromExtension(QStringLiteral("image.png")), FileType::UNKNOWN);
}

TEST(LanguageFromExtension, ComparesCaseSensitivelyInTableOrder)
{
    // Pins the number of entries, so adding or dropping a language must be matched by a change
    // here.
    EXPECT_EQ(languageTableSize(), 202);
    // Unlike the viewer choice, this lookup respects case and needs a dot. So script.PY opens in
    // the Code viewer but gets plaintext, and Makefile gets plaintext while build.makefile gets
    // makefile.
    const std::pair<const char*, const char*> cases[] = {{"a.py", "python"},
                                                         {"script.PY", "plaintext"},
                                                         {"patch.diff", "diff"},
                                                         {"c.yml", "yaml"},
                                                         {"run.sh", "bash"},
                                                         {"x.ini", "ini"},
                                                         {"x.properties", "properties"},
                                                         {"A.java", "java"},
                                                         {"app.js", "javascript"},
                                                         {"app.ts", "typescript"},
                                                         {"m.dart", "dart"},
                                                         {"s.r", "r"},
                                                         {"notes.tex", "plaintext"},
                                                         {"x.cfg", "plaintext"},
                                                         {"Makefile", "plaintext"},
                                                         {"build.makefile", "makefile"},
                                                         {"end.", "plaintext"},
                                                         {"x.hxx", "cpp"},
                                                         {"x.capnp", "capnproto"},
                                                         {"x.cls", "cos"}};
    for (const auto& [name, language] : cases) {
        // Streams the name because the loop shares one source line; a mismatch does not stop the
        // remaining pairs.
        EXPECT_EQ(getLanguageFromExtension(QString::fromUtf8(name)), QString::fromUtf8(language)) << name;
    }
}

}  // namespace
