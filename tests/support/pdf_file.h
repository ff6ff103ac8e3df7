#pragma once
// Minimal PDF files written byte by byte, for files no PDF writer would make (enormous pages, 100,000 pages).
#include <QByteArray>
#include <QList>

namespace sondrix::testing {

// A PDF of the given objects (object 1 the catalog), with a correct cross-reference table.
inline QByteArray pdfOf(const QList<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// `pages` empty pages of one MediaBox ("0 0 612 792"), all in one flat page tree.
inline QByteArray emptyPagesPdf(int pages, const QByteArray& mediaBox)
{
    QByteArray kids;
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", {}};
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(i + 3) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] >>";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return pdfOf(objects);
}

}  // namespace sondrix::testing
