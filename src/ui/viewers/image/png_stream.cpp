/*
 * Reads a PNG through libpng one row at a time and averages the rows into a smaller image as they
 * arrive, so beside the output only one source row and one row of sums are held. The steps have a
 * fixed order: header, row format, rows from the top down, then a last flush of the averager. The
 * reading calls into libpng sit in small helpers that turn its error jump into a false return and
 * leave the message in the session's PngRead, from which the caller takes its error text.
 */
#include "ui/viewers/image/png_stream.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <png.h>

#include <QFile>

namespace sondrix::ui::viewers {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp: the jump crosses only this plain struct and C calls, never a C++
// object with a destructor.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {};
};

// Keeps at most 255 characters of the message, then jumps. libpng requires that an error handler
// does not return, so the jump must stay the last step.
void onPngError(png_structp png, png_const_charp text)
{
    auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(read->message, sizeof read->message, "%s", text);
    png_longjmp(png, 1);
}

// Warnings are dropped on purpose; with a null handler libpng would fall back to its own, which
// prints them.
void onPngWarning(png_structp /*png*/, png_const_charp /*text*/) {}

// Reads the header; false (with the message set) when it is no readable PNG.
bool readHeader(PngRead& read, std::FILE* file)
{
    // Each helper arms the jump point anew, because a jump into a function that has already
    // returned is undefined behaviour.
    if (setjmp(png_jmpbuf(read.png))) {
        return false;
    }
    png_init_io(read.png, file);
    png_read_info(read.png, read.info);
    return true;
}

// Everything below the header arrives as 8-bit RGBA rows.
bool normaliseRows(PngRead& read)
{
    if (setjmp(png_jmpbuf(read.png))) {
        return false;
    }
    // The expansion turns palettes into RGB, small grey depths into 8 bits and a transparency
    // entry into alpha; the filler then adds an opaque alpha byte where there is none. The
    // requests must precede png_read_update_info, and that must precede the first row.
    png_set_expand(read.png);
    png_set_strip_16(read.png);
    png_set_gray_to_rgb(read.png);
    png_set_filler(read.png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(read.png, read.info);
    return true;
}

bool readRow(PngRead& read, png_bytep row)
{
    if (setjmp(png_jmpbuf(read.png))) {
        return false;
    }
    png_read_row(read.png, row, nullptr);
    return true;
}

// Owns the libpng structs for one pass over a file. libpng keeps the address of `read` as its
// error pointer, so a session must stay where it was built, which is why copying is deleted.
struct PngSession {
    PngSession()
    {
        read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, onPngError, onPngWarning);
        if (read.png) {
            read.info = png_create_info_struct(read.png);
        }
    }
    ~PngSession() { png_destroy_read_struct(&read.png, read.info ? &read.info : nullptr, nullptr); }
    PngSession(const PngSession&) = delete;
    PngSession& operator=(const PngSession&) = delete;
    PngRead read;
};

// Averages the source rows of `part` down to the rows of `out`: the pixels of the source rows that fall into
// one target row are summed per target pixel, then written out as their mean.
class BoxAverager {
public:
    BoxAverager(QImage& out, const QRect& part)
        : out_(out),
          part_(part),
          sums_(static_cast<std::size_t>(out.width()) * 4),
          counts_(static_cast<std::size_t>(out.width())),
          column_(static_cast<std::size_t>(part.width()))
    {
        // Ten source columns going into four give 0 0 0 1 1 2 2 2 3 3, so the targets average 3,
        // 2, 3 and 2 columns. The product is taken in 64 bits because two large widths can
        // overflow an int.
        for (int x = 0; x < part.width(); ++x) {
            column_[static_cast<std::size_t>(x)] =
                static_cast<int>(static_cast<qint64>(x) * out.width() / part.width());
        }
    }

    // Adds source row `y` (RGBA, the whole width of the file), a row inside the part.
    void add(int y, const png_byte* row)
    {
        // Rows must come in ascending order: a change of target row means the previous one is
        // complete and can be written. As the output is never taller than the part, no target row
        // is skipped.
        const int ty = static_cast<int>(static_cast<qint64>(y - part_.top()) * out_.height() / part_.height());
        if (ty != current_) {
            flush();
            current_ = ty;
        }
        const png_byte* src = row + static_cast<std::size_t>(part_.left()) * 4;
        for (int x = 0; x < part_.width(); ++x) {
            const auto tx = static_cast<std::size_t>(column_[static_cast<std::size_t>(x)]);
            quint64* sum = &sums_[tx * 4];
            sum[0] += src[0];
            sum[1] += src[1];
            sum[2] += src[2];
            sum[3] += src[3];
            ++counts_[tx];
            src += 4;
        }
    }

    // Writes the target row being summed.
    void flush()
    {
        uchar* line = out_.scanLine(current_);
        for (int tx = 0; tx < out_.width(); ++tx) {
            const quint32 n = std::max<quint32>(1, counts_[static_cast<std::size_t>(tx)]);
            for (int c = 0; c < 4; ++c) {
                line[tx * 4 + c] = static_cast<uchar>(sums_[static_cast<std::size_t>(tx) * 4 + c] / n);
            }
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        std::fill(counts_.begin(), counts_.end(), 0);
    }

private:
    QImage& out_;
    QRect part_;
    std::vector<quint64> sums_;
    std::vector<quint32> counts_;
    std::vector<int> column_;  // the target column of each source column of the part
    int current_ = 0;
};

FilePtr openFile(const QString& path)
{
    return FilePtr(std::fopen(QFile::encodeName(path).constData(), "rb"));
}

}  // namespace

bool isStreamablePng(const QString& path)
{
    FilePtr file = openFile(path);
    if (!file) {
        return false;
    }
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        return false;
    }
    // The header is read from the start again, since libpng is not told that the signature was
    // already consumed.
    std::rewind(file.get());
    PngSession session;
    if (!session.read.info || !readHeader(session.read, file.get())) {
        return false;
    }
    return png_get_interlace_type(session.read.png, session.read.info) == PNG_INTERLACE_NONE;
}

QImage decodePngRegion(const QString& path, const QRect& region, QSize target, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return QImage();
    };
    FilePtr file = openFile(path);
    if (!file) {
        return fail(QStringLiteral("cannot open the file"));
    }
    PngSession session;
    PngRead& read = session.read;
    if (!read.info || !readHeader(read, file.get())) {
        return fail(QString::fromUtf8(read.message));
    }
    const QRect whole(0, 0, static_cast<int>(png_get_image_width(read.png, read.info)),
                      static_cast<int>(png_get_image_height(read.png, read.info)));
    const QRect part = region.intersected(whole);
    if (part.isEmpty() || png_get_interlace_type(read.png, read.info) != PNG_INTERLACE_NONE) {
        return fail(QStringLiteral("the image part cannot be read row by row"));
    }
    // Only shrinking is supported: a 100x50 part with a 400x20 target yields 100x20, and a zero
    // side becomes 1.
    target = target.boundedTo(part.size()).expandedTo(QSize(1, 1));
    if (!normaliseRows(read)) {
        return fail(QString::fromUtf8(read.message));
    }
    QImage out(target, QImage::Format_RGBA8888);
    if (out.isNull()) {
        return fail(QStringLiteral("not enough memory for the scaled image"));
    }
    std::vector<png_byte> row(static_cast<std::size_t>(whole.width()) * 4);
    BoxAverager averager(out, part);
    // PNG rows are compressed as one stream, so the rows above the part must be decoded too and
    // are thrown away; reading stops at the part's last row.
    for (int y = 0; y <= part.bottom(); ++y) {
        if (!readRow(read, row.data())) {
            return fail(QString::fromUtf8(read.message));
        }
        if (y >= part.top()) {
            averager.add(y, row.data());
        }
    }
    // add() writes a target row only when the next one begins, so the last row is still pending
    // here.
    averager.flush();
    return out;
}

}  // namespace sondrix::ui::viewers
