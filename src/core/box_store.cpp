#include "core/box_store.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include "core/folders.h"
#include "core/record_log.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"

namespace sondrix::core {

namespace {

constexpr std::uint8_t tagNull = 0;
constexpr std::uint8_t tagInt = 1;
constexpr std::uint8_t tagReal = 2;
constexpr std::uint8_t tagBool = 3;
constexpr std::uint8_t tagText = 4;
constexpr std::uint8_t tagIntList = 6;
constexpr std::uint8_t tagList = 10;
constexpr std::uint8_t tagMap = 11;
constexpr std::uint8_t tagRecordBase = 32;
constexpr int maxTypeId = 223;
// Length, key kind, key length and checksum.
constexpr qsizetype minFrameSize = 4 + 1 + 1 + 4;

std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

const std::array<std::uint32_t, 256>& crcTable()
{
    static const auto table = makeCrcTable();
    return table;
}

std::uint32_t readU32At(const QByteArray& bytes, qsizetype pos)
{
    return qFromLittleEndian<std::uint32_t>(bytes.constData() + pos);
}

}  // namespace

std::uint32_t crc32(const char* data, qsizetype size)
{
    const auto& table = crcTable();
    std::uint32_t c = 0xFFFFFFFFU;
    for (qsizetype i = 0; i < size; ++i) {
        c = table[(c ^ static_cast<std::uint8_t>(data[i])) & 0xFFU] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFU;
}

std::int64_t BoxValue::toInt() const
{
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(&value); d && std::isfinite(*d) && std::trunc(*d) == *d) {
        return static_cast<std::int64_t>(*d);
    }
    throw BoxFormatError("Stored value is not an integer");
}

double BoxValue::toDouble() const
{
    if (const auto* d = std::get_if<double>(&value)) {
        return *d;
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*i);
    }
    throw BoxFormatError("Stored value is not a number");
}

std::optional<QString> BoxValue::toOptionalText() const
{
    if (isNull()) {
        return std::nullopt;
    }
    return get<QString>();
}

// ---- writer ----

void BoxWriter::writeU32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        writeByte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void BoxWriter::writeDouble(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) {
        writeByte(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

void BoxWriter::writeValue(const BoxValue& value)
{
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                writeByte(tagNull);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                writeByte(tagInt);
                writeDouble(static_cast<double>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                writeByte(tagReal);
                writeDouble(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                writeByte(tagBool);
                writeByte(v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, QString>) {
                const QByteArray utf8 = v.toUtf8();
                writeByte(tagText);
                writeU32(static_cast<std::uint32_t>(utf8.size()));
                bytes_.append(utf8);
            } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
                writeByte(tagIntList);
                writeU32(static_cast<std::uint32_t>(v.size()));
                for (const auto i : v) {
                    writeDouble(static_cast<double>(i));
                }
            } else if constexpr (std::is_same_v<T, BoxRecord>) {
                writeRecord(v);
            } else {
                writeContainer(v);
            }
        },
        value.value);
}

void BoxWriter::writeContainer(const BoxList& list)
{
    writeByte(tagList);
    writeU32(static_cast<std::uint32_t>(list.size()));
    for (const auto& item : list) {
        writeValue(item);
    }
}

void BoxWriter::writeContainer(const BoxMap& map)
{
    writeByte(tagMap);
    writeU32(static_cast<std::uint32_t>(map.size()));
    for (const auto& [key, item] : map) {
        writeValue(key);
        writeValue(item);
    }
}

void BoxWriter::writeRecord(const BoxRecord& record)
{
    const BoxAdapter* adapter = store_.adapter(record.typeId);
    if (!adapter || !record.data) {
        throw BoxFormatError("No adapter registered for type " + std::to_string(record.typeId));
    }
    writeByte(static_cast<std::uint8_t>(tagRecordBase + record.typeId));
    adapter->write(*this, record);
}

void BoxWriter::writeFields(const std::vector<std::pair<int, BoxValue>>& fields)
{
    writeByte(static_cast<std::uint8_t>(fields.size()));
    for (const auto& [index, value] : fields) {
        writeByte(static_cast<std::uint8_t>(index));
        writeValue(value);
    }
}

// ---- reader ----

void BoxReader::need(qsizetype n) const
{
    if (n < 0 || pos_ + n > bytes_.size()) {
        throw std::out_of_range("Not enough bytes available.");
    }
}

std::uint8_t BoxReader::readByte()
{
    need(1);
    return static_cast<std::uint8_t>(bytes_[pos_++]);
}

std::uint32_t BoxReader::readU32()
{
    need(4);
    const auto v = readU32At(bytes_, pos_);
    pos_ += 4;
    return v;
}

double BoxReader::readDouble()
{
    need(8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | static_cast<std::uint8_t>(bytes_[pos_ + i]);
    }
    pos_ += 8;
    return std::bit_cast<double>(bits);
}

BoxValue BoxReader::readValue()
{
    const std::uint8_t tag = readByte();
    if (tag == tagList || tag == tagMap || tag >= tagRecordBase) {
        if (depth_ >= maxNesting) {
            throw BoxNestingError("Stored value nested deeper than " + std::to_string(maxNesting) + " levels");
        }
        ++depth_;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        return readNested(tag);
    }
    return readNested(tag);
}

BoxValue BoxReader::readNested(std::uint8_t tag)
{
    switch (tag) {
        case tagNull:
            return {};
        case tagInt: {
            const double d = readDouble();
            if (!std::isfinite(d) || std::trunc(d) != d) {
                return BoxValue(d);
            }
            return BoxValue(static_cast<std::int64_t>(d));
        }
        case tagReal:
            return BoxValue(readDouble());
        case tagBool:
            return BoxValue(readByte() != 0);
        case tagText:
            return readText();
        case tagIntList:
            return readIntList();
        case tagList:
            return readList();
        case tagMap:
            return readMap();
        default:
            return readRecord(tag);
    }
}

BoxValue BoxReader::readText()
{
    const auto n = static_cast<qsizetype>(readU32());
    need(n);
    QString text = QString::fromUtf8(bytes_.constData() + pos_, n);
    pos_ += n;
    return BoxValue(std::move(text));
}

BoxValue BoxReader::readIntList()
{
    const auto n = readU32();
    need(static_cast<qsizetype>(n) * 8);
    std::vector<std::int64_t> list;
    list.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        list.push_back(static_cast<std::int64_t>(readDouble()));
    }
    return BoxValue(std::move(list));
}

BoxValue BoxReader::readList()
{
    const auto n = readU32();
    BoxList list;
    for (std::uint32_t i = 0; i < n; ++i) {
        list.push_back(readValue());
    }
    return BoxValue(std::move(list));
}

BoxValue BoxReader::readMap()
{
    const auto n = readU32();
    BoxMap map;
    for (std::uint32_t i = 0; i < n; ++i) {
        BoxValue key = readValue();
        BoxValue item = readValue();
        map.emplace_back(std::move(key), std::move(item));
    }
    return BoxValue(std::move(map));
}

// A record or, for any tag below the record range that is not a value tag, damage.
BoxValue BoxReader::readRecord(std::uint8_t tag)
{
    if (tag >= tagRecordBase) {
        const int typeId = tag - tagRecordBase;
        if (const BoxAdapter* adapter = store_.adapter(typeId)) {
            return BoxValue(adapter->read(*this));
        }
        throw BoxFormatError("No adapter registered for type " + std::to_string(typeId));
    }
    throw BoxFormatError("Unknown value tag " + std::to_string(tag));
}

std::map<int, BoxValue> BoxReader::readFields()
{
    std::map<int, BoxValue> fields;
    const int count = readByte();
    for (int i = 0; i < count; ++i) {
        const int index = readByte();
        fields[index] = readValue();
    }
    return fields;
}

// ---- box ----

Box::Box(const BoxStore& store, QString name, QString filePath)
    : store_(store), name_(std::move(name)), filePath_(std::move(filePath)), file_(filePath_)
{
}

namespace {

// The length that the frame at `pos` claims when its header holds (the length within what is left of the
// file, a known key kind whose key fits), else 0. No checksum is computed.
qsizetype claimedFrameLength(const QByteArray& bytes, qsizetype pos)
{
    const qsizetype remaining = bytes.size() - pos;
    if (remaining < minFrameSize) {
        return 0;
    }
    const auto length = static_cast<qsizetype>(readU32At(bytes, pos));
    if (length < minFrameSize || length > remaining) {
        return 0;
    }
    const auto keyKind = static_cast<std::uint8_t>(bytes[pos + 4]);
    if (keyKind > 1 || (keyKind == 1 && 6 + static_cast<std::uint8_t>(bytes[pos + 5]) + 4 > length)) {
        return 0;
    }
    return length;
}

// The frame at `pos` when its header and checksum hold, else 0; `checked` counts the checksummed bytes.
qsizetype validFrameAt(const QByteArray& bytes, qsizetype pos, qsizetype& checked)
{
    const qsizetype length = claimedFrameLength(bytes, pos);
    if (length == 0) {
        return 0;
    }
    checked += length - 4;
    return readU32At(bytes, pos + length - 4) == crc32(bytes.constData() + pos, length - 4) ? length : 0;
}

// Arithmetic on CRC-32 registers as polynomials over GF(2) modulo the IEEE polynomial, bit 31 holding x^0
// (the reflected order of the register).
namespace crcmath {

constexpr std::uint32_t one = 0x80000000U;

const std::array<std::uint32_t, 256>& table()
{
    return crcTable();
}

// The top bytes of the table's entries differ from each other, so the top byte tells which entry was
// used: this undoes feeding a byte.
const std::array<std::uint8_t, 256>& topByteIndex()
{
    static const auto index = [] {
        std::array<std::uint8_t, 256> i{};
        for (int n = 0; n < 256; ++n) {
            i[table()[n] >> 24] = static_cast<std::uint8_t>(n);
        }
        return i;
    }();
    return index;
}

// a * b modulo the polynomial (without branches on the bits: a's highest bit is x^0).
inline std::uint32_t multiply(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t product = 0;
    while (a != 0) {
        product ^= b & (0U - (a >> 31));
        a <<= 1;
        b = (b >> 1) ^ (0xEDB88320U & (0U - (b & 1U)));
    }
    return product;
}

}  // namespace crcmath

// Every whole frame that starts at or after `from`, found in one pass over the bytes, whatever lengths the
// damaged bytes claim.
//
// With S(k) the register after the bytes from `from` to k and w(k) = x^-8(k-from), the checksum of the
// frame [p, q + 4) holds exactly when w(p)·(S(p) ^ ~0) == w(q)·(S(q) ^ ~crc(q)): each side depends on one
// end only. The left side is noted at p for every position whose header holds and compared when the pass
// reaches q, so no byte goes through the checksum twice however many frames overlap it.
class FrameScan {
public:
    FrameScan(const QByteArray& bytes, qsizetype from)
    {
        struct Pending {
            qsizetype end;
            std::uint32_t left;  // w(p)·(S(p) ^ ~0)
            std::uint32_t length;
        };
        const auto later = [](const Pending& a, const Pending& b) { return a.end > b.end; };
        std::vector<Pending> pending;
        std::uint32_t s = 0;
        std::uint32_t w = crcmath::one;
        const auto* d = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        const qsizetype size = bytes.size();
        const auto& table = crcmath::table();
        const auto& top = crcmath::topByteIndex();
        for (qsizetype k = from; k < size; ++k) {
            if (!pending.empty() && pending.front().end == k) {
                const std::uint32_t right = crcmath::multiply(w, s ^ ~readU32At(bytes, k));
                while (!pending.empty() && pending.front().end == k) {
                    std::pop_heap(pending.begin(), pending.end(), later);
                    const Pending done = pending.back();
                    pending.pop_back();
                    if (done.left == right) {
                        frames_.emplace_back(k + 4 - done.length, done.length);
                    }
                }
            }
            // The key kind first: it rules out most positions of damaged bytes at once.
            if (k + 4 < size && d[k + 4] <= 1) {
                if (const qsizetype length = claimedFrameLength(bytes, k); length > 0) {
                    pending.push_back(
                        {k + length - 4, crcmath::multiply(w, s ^ 0xFFFFFFFFU), static_cast<std::uint32_t>(length)});
                    std::push_heap(pending.begin(), pending.end(), later);
                }
            }
            // The register after byte k, and w times x^-8 (undoing a zero byte: the top byte of a table
            // entry tells which entry it is).
            s = table[(s ^ d[k]) & 0xFFU] ^ (s >> 8);
            const std::uint8_t i = top[w >> 24];
            w = ((w ^ table[i]) << 8) | i;
        }
        scanned_ = bytes.size() - from;
        std::sort(frames_.begin(), frames_.end());
    }

    // The length of the whole frame at `pos`, or 0.
    qsizetype lengthAt(qsizetype pos) const
    {
        const auto it = firstFrom(pos);
        return it != frames_.end() && it->first == pos ? it->second : 0;
    }
    // The first position at or after `from` where a whole frame starts, or -1.
    qsizetype nextFrom(qsizetype from) const
    {
        const auto it = firstFrom(from);
        return it == frames_.end() ? -1 : it->first;
    }
    qsizetype scanned() const { return scanned_; }

private:
    std::vector<std::pair<qsizetype, qsizetype>>::const_iterator firstFrom(qsizetype pos) const
    {
        return std::lower_bound(frames_.begin(), frames_.end(), std::pair<qsizetype, qsizetype>(pos, 0));
    }
    std::vector<std::pair<qsizetype, qsizetype>> frames_;
    qsizetype scanned_ = 0;
};

// Whether the bytes from `pos` on can be the start of one frame whose append was cut short: its length
// reaches past the end and its header fits that length. (It is one only when no whole frame follows.)
bool looksCutShort(const QByteArray& bytes, qsizetype pos)
{
    const qsizetype remaining = bytes.size() - pos;
    if (remaining < 4) {
        return true;
    }
    const auto length = static_cast<qsizetype>(readU32At(bytes, pos));
    if (length <= remaining || length < minFrameSize) {
        return false;
    }
    if (remaining > 4 && static_cast<std::uint8_t>(bytes[pos + 4]) != 1) {
        return false;
    }
    return !(remaining > 5 && 6 + static_cast<std::uint8_t>(bytes[pos + 5]) + 4 > length);
}

// "<path><suffix>", or with ".2", ".3", ... appended when that file exists: earlier copies are kept.
QString freeAsidePath(const QString& path, const QString& suffix)
{
    const QString base = path + suffix;
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate); ++n) {
        candidate = base + QLatin1Char('.') + QString::number(n);
    }
    return candidate;
}

QString compactingPath(const QString& path)
{
    return path + QStringLiteral(".compacting");
}

void syncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Replaces the file by `content`: written to a new file, synced, renamed over the old one, and the folder
// synced, so that after a crash at any point the old or the new content is there whole.
void replaceFile(const QString& path, const QByteArray& content)
{
    const QString tmp = compactingPath(path);
    QFile out(tmp);
    const auto fail = [&](const char* what) {
        const std::string error = out.errorString().toStdString();
        out.close();
        QFile::remove(tmp);
        throw BoxFormatError(std::string("Cannot rewrite the box file ") + path.toStdString() + ": " + what + ": " +
                             error);
    };
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail("open");
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(content) != content.size() || !out.flush()) {
        fail("write");
    }
    if (::fsync(out.handle()) != 0) {
        fail("sync");
    }
    out.close();
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        fail("rename");
    }
    syncFolderOf(path);
}

}  // namespace

namespace {

[[noreturn]] void throwCannotOpen(const QString& name, const QString& path, const QFile& file)
{
    throw BoxFormatError("Cannot open the box \"" + name.toStdString() + "\" at " + path.toStdString() + ": " +
                         file.errorString().toStdString());
}

// What one pass over the bytes of a box file found.
struct FrameRead {
    QHash<QString, BoxValue> values;
    // Where the last frame of each key lies, to rewrite the live frames as they are.
    QHash<QString, std::pair<qsizetype, qsizetype>> lastFrames;
    qsizetype frames = 0;
    qsizetype end = 0;
    qsizetype damagedBytes = 0;
    bool cutShort = false;
    bool decodeFailed = false;
};

// The key and value of a frame whose header and checksum hold (`frame` without its checksum).
std::pair<QString, BoxValue> decodeFrame(const BoxStore& store, const QByteArray& frame)
{
    BoxReader reader(store, frame, 4);
    const std::uint8_t keyKind = reader.readByte();
    if (keyKind != 1) {
        QString key = QString::number(reader.readU32());
        return {std::move(key), reader.readValue()};
    }
    const int keyLength = reader.readByte();
    if (reader.pos() + keyLength > frame.size()) {
        throw std::out_of_range("Not enough bytes available.");
    }
    QString key = QString::fromUtf8(frame.constData() + reader.pos(), keyLength);
    BoxReader valueReader(store, frame, reader.pos() + keyLength);
    return {std::move(key), valueReader.readValue()};
}

// Frames are checked one after the other until the first damage; from there on they are found by one pass
// over the rest of the file. `checked` counts the checksummed bytes. Reading stops decoding at the first
// value that cannot be read.
FrameRead readFrames(const BoxStore& store, const QByteArray& bytes, const QString& name, qsizetype& checked)
{
    FrameRead read;
    std::optional<FrameScan> scan;
    qsizetype& pos = read.end;
    while (pos < bytes.size()) {
        const qsizetype length = scan ? scan->lengthAt(pos) : validFrameAt(bytes, pos, checked);
        if (length == 0) {
            if (!scan) {
                scan.emplace(bytes, pos + 1);
                checked += scan->scanned();
            }
            const qsizetype next = scan->nextFrom(pos + 1);
            if (next < 0 && looksCutShort(bytes, pos)) {
                read.cutShort = true;
                break;
            }
            const qsizetype resume = next < 0 ? bytes.size() : next;
            read.damagedBytes += resume - pos;
            pos = resume;
            continue;
        }
        const qsizetype frameStart = pos;
        pos += length;
        ++read.frames;
        if (read.decodeFailed) {
            continue;
        }
        try {
            auto [key, value] = decodeFrame(store, bytes.mid(frameStart, length - 4));
            read.values.insert(key, std::move(value));
            read.lastFrames.insert(key, {frameStart, length});
        } catch (const BoxNestingError&) {
            // Never written by this store: damage like any other, so the frames around it stay.
            --read.frames;
            read.damagedBytes += length;
        } catch (const std::exception& e) {
            NamedLogger::get(QStringLiteral("box_store"))
                .warning(QStringLiteral("Box \"%1\" holds a value that cannot be read; it opens empty").arg(name),
                         QString::fromUtf8(e.what()));
            read.decodeFailed = true;
        }
    }
    return read;
}

// The live frames of `bytes` in the order they were written.
QByteArray liveFrames(const QByteArray& bytes, const QHash<QString, std::pair<qsizetype, qsizetype>>& lastFrames)
{
    std::vector<std::pair<qsizetype, qsizetype>> kept(lastFrames.cbegin(), lastFrames.cend());
    std::sort(kept.begin(), kept.end());
    QByteArray content;
    for (const auto& [start, length] : kept) {
        content.append(bytes.constData() + start, length);
    }
    return content;
}

void keepDamagedCopy(const QString& path, const QString& name, const FrameRead& read)
{
    const QString aside = freeAsidePath(path, QStringLiteral(".damaged"));
    if (!QFile::copy(path, aside)) {
        throw BoxFormatError("Cannot keep a copy of the damaged box \"" + name.toStdString() + "\"");
    }
    NamedLogger::get(QStringLiteral("box_store"))
        .warning(QStringLiteral("Box \"%1\" has %2 damaged bytes; its %3 good frames are kept and the "
                                "damaged file is kept as %4")
                     .arg(name)
                     .arg(read.damagedBytes)
                     .arg(read.frames)
                     .arg(aside));
}

// The unreadable file is set aside, not destroyed, and the box starts a new one; otherwise every later
// start would stumble over the same frame again.
void setAsideUnreadable(QFile& file, const QString& path, const QString& name)
{
    file.close();
    const QString aside = freeAsidePath(path, QStringLiteral(".unreadable"));
    if (!QFile::rename(path, aside) || !file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        throw BoxFormatError("Cannot set aside the unreadable box \"" + name.toStdString() + "\"");
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    NamedLogger::get(QStringLiteral("box_store"))
        .warning(QStringLiteral("The unreadable file of box \"%1\" is kept as %2").arg(name, aside));
}

}  // namespace

void Box::open()
{
    // A compaction that a crash interrupted left its new file unfinished; the old box is whole.
    QFile::remove(compactingPath(filePath_));
    const bool created = !QFileInfo::exists(filePath_);
    if (!file_.open(QIODevice::ReadWrite)) {
        throwCannotOpen(name_, filePath_, file_);
    }
    if (created) {
        file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QByteArray bytes = file_.readAll();
    checkedBytes_ = 0;
    FrameRead read = readFrames(store_, bytes, name_, checkedBytes_);
    if (read.decodeFailed) {
        setAsideUnreadable(file_, filePath_, name_);
        values_.clear();
        return;
    }
    const qsizetype live = read.lastFrames.size();
    const bool compact = read.frames - live > live && bytes.size() > compactionFloor;
    if (read.damagedBytes > 0 || compact) {
        if (read.damagedBytes > 0) {
            keepDamagedCopy(filePath_, name_, read);
        }
        file_.close();
        replaceFile(filePath_, liveFrames(bytes, read.lastFrames));
        if (!file_.open(QIODevice::ReadWrite)) {
            throwCannotOpen(name_, filePath_, file_);
        }
    } else if (read.cutShort) {
        file_.resize(read.end);
    }
    values_ = std::move(read.values);
    file_.seek(file_.size());
}

std::optional<BoxValue> Box::get(const QString& key) const
{
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

BoxValue Box::get(const QString& key, const BoxValue& defaultValue) const
{
    return get(key).value_or(defaultValue);
}

QByteArray Box::encodeFrame(const BoxStore& store, const QString& key, const BoxValue& value)
{
    const QByteArray keyUtf8 = key.toUtf8();
    if (keyUtf8.size() > 255) {
        throw std::invalid_argument("A box key has at most 255 bytes");
    }
    BoxWriter writer(store);
    writer.writeU32(0);  // length, filled in below
    writer.writeByte(1);
    writer.writeByte(static_cast<std::uint8_t>(keyUtf8.size()));
    QByteArray frame = writer.bytes();
    frame.append(keyUtf8);
    BoxWriter valueWriter(store);
    valueWriter.writeValue(value);
    frame.append(valueWriter.bytes());
    const auto length = static_cast<std::uint32_t>(frame.size() + 4);
    for (int i = 0; i < 4; ++i) {
        frame[i] = static_cast<char>(length >> (8 * i));
    }
    const std::uint32_t crc = crc32(frame.constData(), frame.size());
    for (int i = 0; i < 4; ++i) {
        frame.append(static_cast<char>(crc >> (8 * i)));
    }
    return frame;
}

void Box::put(const QString& key, const BoxValue& value)
{
    const QByteArray frame = encodeFrame(store_, key, value);
    // Memory holds the value as decoded from its frame: a record the caller only lent (and goes on
    // changing) is never kept, and memory matches what a later open reads.
    const qsizetype valueStart = 4 + 1 + 1 + key.toUtf8().size();
    BoxValue stored = BoxReader(store_, frame, valueStart).readValue();
    const std::optional<BoxValue> previous = get(key);
    values_.insert(key, std::move(stored));
    const bool written = file_.isOpen() && file_.write(frame) == frame.size() && file_.flush();
    if (!written) {
        if (previous) {
            values_.insert(key, *previous);
        } else {
            values_.remove(key);
        }
        reportUncaughtError(UncaughtSource::Runtime,
                            QStringLiteral("Cannot write to the box \"%1\": %2").arg(name_, file_.errorString()),
                            StackTrace::capture());
    }
}

// ---- store ----

BoxStore& BoxStore::instance()
{
    static BoxStore store;
    return store;
}

void BoxStore::init(const QString& folder)
{
    folder_ = folder;
}

void BoxStore::registerAdapter(std::unique_ptr<BoxAdapter> adapter)
{
    const int id = adapter->typeId();
    if (id < 0 || id > maxTypeId) {
        throw std::invalid_argument("Type number out of range: " + std::to_string(id));
    }
    if (adapters_.count(id)) {
        throw std::invalid_argument("Type number registered already: " + std::to_string(id));
    }
    adapters_[id] = std::move(adapter);
}

const BoxAdapter* BoxStore::adapter(int typeId) const
{
    const auto it = adapters_.find(typeId);
    return it == adapters_.end() ? nullptr : it->second.get();
}

QString BoxStore::boxFilePath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name.toLower() + QStringLiteral(".box"));
}

Box& BoxStore::openBox(const QString& name)
{
    if (Box* open = box(name)) {
        return *open;
    }
    if (folder_.isEmpty()) {
        throw BoxFormatError("The box store has no folder");
    }
    if (!makePrivatePath(folder_)) {
        throw BoxFormatError("Cannot create the box store folder " + folder_.toStdString());
    }
    auto created = std::make_unique<Box>(*this, name, boxFilePath(folder_, name));
    created->open();
    boxes_.push_back(std::move(created));
    return *boxes_.back();
}

Box* BoxStore::box(const QString& name) const
{
    for (const auto& b : boxes_) {
        if (b->name() == name) {
            return b.get();
        }
    }
    return nullptr;
}

void BoxStore::reset()
{
    boxes_.clear();
    adapters_.clear();
    folder_.clear();
}

}  // namespace sondrix::core
