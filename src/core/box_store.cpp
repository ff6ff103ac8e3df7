#include "core/box_store.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include <QDir>
#include <QFileInfo>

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

std::uint32_t readU32At(const QByteArray& bytes, qsizetype pos)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(bytes[pos + i]);
    }
    return v;
}

}  // namespace

std::uint32_t crc32(const char* data, qsizetype size)
{
    static const auto table = makeCrcTable();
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
            } else if constexpr (std::is_same_v<T, BoxList>) {
                writeByte(tagList);
                writeU32(static_cast<std::uint32_t>(v.size()));
                for (const auto& item : v) {
                    writeValue(item);
                }
            } else if constexpr (std::is_same_v<T, BoxMap>) {
                writeByte(tagMap);
                writeU32(static_cast<std::uint32_t>(v.size()));
                for (const auto& [key, item] : v) {
                    writeValue(key);
                    writeValue(item);
                }
            } else if constexpr (std::is_same_v<T, BoxRecord>) {
                const BoxAdapter* adapter = store_.adapter(v.typeId);
                if (!adapter || !v.data) {
                    throw BoxFormatError("No adapter registered for type " + std::to_string(v.typeId));
                }
                writeByte(static_cast<std::uint8_t>(tagRecordBase + v.typeId));
                adapter->write(*this, v);
            }
        },
        value.value);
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
        case tagText: {
            const auto n = static_cast<qsizetype>(readU32());
            need(n);
            QString text = QString::fromUtf8(bytes_.constData() + pos_, n);
            pos_ += n;
            return BoxValue(std::move(text));
        }
        case tagIntList: {
            const auto n = readU32();
            need(static_cast<qsizetype>(n) * 8);
            std::vector<std::int64_t> list;
            list.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                list.push_back(static_cast<std::int64_t>(readDouble()));
            }
            return BoxValue(std::move(list));
        }
        case tagList: {
            const auto n = readU32();
            BoxList list;
            for (std::uint32_t i = 0; i < n; ++i) {
                list.push_back(readValue());
            }
            return BoxValue(std::move(list));
        }
        case tagMap: {
            const auto n = readU32();
            BoxMap map;
            for (std::uint32_t i = 0; i < n; ++i) {
                BoxValue key = readValue();
                BoxValue item = readValue();
                map.emplace_back(std::move(key), std::move(item));
            }
            return BoxValue(std::move(map));
        }
        default:
            break;
    }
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

void Box::open()
{
    if (!file_.open(QIODevice::ReadWrite)) {
        throw BoxFormatError("Cannot open the box \"" + name_.toStdString() + "\" at " + filePath_.toStdString() +
                             ": " + file_.errorString().toStdString());
    }
    const QByteArray bytes = file_.readAll();
    QHash<QString, BoxValue> values;
    qsizetype pos = 0;
    bool decodeFailed = false;
    while (bytes.size() - pos >= minFrameSize) {
        const auto length = static_cast<qsizetype>(readU32At(bytes, pos));
        if (length < minFrameSize || length > bytes.size() - pos) {
            break;
        }
        const auto stored = readU32At(bytes, pos + length - 4);
        if (stored != crc32(bytes.constData() + pos, length - 4)) {
            break;
        }
        const QByteArray frame = bytes.mid(pos, length - 4);
        pos += length;
        if (decodeFailed) {
            continue;  // keep checking frames so a good file is not cut back
        }
        try {
            BoxReader reader(store_, frame, 4);
            const std::uint8_t keyKind = reader.readByte();
            QString key;
            if (keyKind == 1) {
                const int keyLength = reader.readByte();
                if (reader.pos() + keyLength > frame.size()) {
                    throw std::out_of_range("Not enough bytes available.");
                }
                key = QString::fromUtf8(frame.constData() + reader.pos(), keyLength);
                BoxReader valueReader(store_, frame, reader.pos() + keyLength);
                values.insert(key, valueReader.readValue());
            } else if (keyKind == 0) {
                key = QString::number(reader.readU32());
                values.insert(key, reader.readValue());
            } else {
                throw BoxFormatError("Unknown key kind " + std::to_string(keyKind));
            }
        } catch (const std::exception& e) {
            // A frame that checks out but cannot be decoded: the box opens empty rather than failing every
            // start of the application; the file is kept as it is.
            NamedLogger::get(QStringLiteral("box_store"))
                .warning(QStringLiteral("Box \"%1\" holds a value that cannot be read; it opens empty and its "
                                        "file is kept as %2.unreadable")
                             .arg(name_, filePath_),
                         QString::fromUtf8(e.what()));
            decodeFailed = true;
        }
    }
    if (decodeFailed) {
        // The unreadable file is set aside, not destroyed, and the box starts a new one; otherwise every later
        // start would stumble over the same frame again.
        values.clear();
        file_.close();
        const QString aside = filePath_ + QStringLiteral(".unreadable");
        QFile::remove(aside);
        if (!QFile::rename(filePath_, aside) || !file_.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            throw BoxFormatError("Cannot set aside the unreadable box \"" + name_.toStdString() + "\"");
        }
    } else if (pos < bytes.size()) {
        file_.resize(pos);
    }
    values_ = std::move(values);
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
    if (!QDir().mkpath(folder_)) {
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
