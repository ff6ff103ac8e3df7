#pragma once
// An embedded key-value store of named boxes. Each box is a map from text keys to tagged values, kept in
// memory and mirrored in one append-only file of checksummed frames; the last frame of a key wins when a
// box is opened. Record values are written by typed adapters registered under a type number (0 to 223).
//
// Frame: u32 length (whole frame, checksum included), key kind byte (1 text), key length byte, key UTF-8,
// tagged value, u32 CRC-32 of every byte before it. Numbers are little-endian. Tags: 0 null, 1 integer
// (as a double), 2 real, 3 boolean, 4 text (u32 byte count + UTF-8), 6 list of integers (u32 count +
// doubles), 10 list (u32 count + tagged values), 11 map (u32 count + tagged key/value pairs), 32 + type
// number: a record written by its adapter.
//
// THREADING: main thread only; no locks. Writes happen inside put(), one after the other, in call order.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

namespace sondrix::core {

// A stored value that cannot be decoded (unknown tag or type number, wrong kind).
class BoxFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stored value nested deeper than BoxReader::maxNesting.
class BoxNestingError : public BoxFormatError {
public:
    using BoxFormatError::BoxFormatError;
};

struct BoxValue;
using BoxList = std::vector<BoxValue>;
// Entries in the map's own order.
using BoxMap = std::vector<std::pair<BoxValue, BoxValue>>;

// A value of a registered record type; `data` points to an object of the adapter's C++ type.
struct BoxRecord {
    int typeId = 0;
    std::shared_ptr<const void> data;

    template <typename T>
    static BoxRecord own(int typeId, std::shared_ptr<const T> value)
    {
        return BoxRecord{typeId, std::static_pointer_cast<const void>(std::move(value))};
    }
    // Refers to an object the caller keeps alive while the value is written.
    template <typename T>
    static BoxRecord borrow(int typeId, const T& value)
    {
        return BoxRecord{typeId, std::shared_ptr<const void>(static_cast<const void*>(&value), [](const void*) {})};
    }
    template <typename T>
    const T& as() const
    {
        return *static_cast<const T*>(data.get());
    }
};

struct BoxValue {
    using Variant = std::variant<std::monostate, std::int64_t, double, bool, QString, std::vector<std::int64_t>,
                                 BoxList, BoxMap, BoxRecord>;
    Variant value;

    BoxValue() = default;
    BoxValue(std::int64_t v) : value(v) {}
    BoxValue(int v) : value(std::int64_t{v}) {}
    BoxValue(double v) : value(v) {}
    BoxValue(bool v) : value(v) {}
    BoxValue(QString v) : value(std::move(v)) {}
    BoxValue(std::vector<std::int64_t> v) : value(std::move(v)) {}
    BoxValue(BoxList v) : value(std::move(v)) {}
    BoxValue(BoxMap v) : value(std::move(v)) {}
    BoxValue(BoxRecord v) : value(std::move(v)) {}
    // An optional text: null when empty.
    static BoxValue orNull(const std::optional<QString>& text) { return text ? BoxValue(*text) : BoxValue(); }

    bool isNull() const { return std::holds_alternative<std::monostate>(value); }
    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }
    // Throws BoxFormatError when the value holds another kind.
    template <typename T>
    const T& get() const
    {
        if (const auto* p = std::get_if<T>(&value)) {
            return *p;
        }
        throw BoxFormatError("Stored value has an unexpected kind");
    }
    // An integer; a real of integral value is accepted too.
    std::int64_t toInt() const;
    double toDouble() const;
    std::optional<QString> toOptionalText() const;
};

class BoxStore;

class BoxWriter {
public:
    explicit BoxWriter(const BoxStore& store) : store_(store) {}
    void writeByte(std::uint8_t b) { bytes_.append(static_cast<char>(b)); }
    void writeU32(std::uint32_t v);
    void writeDouble(double v);
    void writeValue(const BoxValue& value);
    // A record body of several fields: the count byte, then index byte and tagged value per field.
    void writeFields(const std::vector<std::pair<int, BoxValue>>& fields);
    const QByteArray& bytes() const { return bytes_; }

private:
    void writeContainer(const BoxList& list);
    void writeContainer(const BoxMap& map);
    void writeRecord(const BoxRecord& record);
    const BoxStore& store_;
    QByteArray bytes_;
};

class BoxReader {
public:
    BoxReader(const BoxStore& store, const QByteArray& bytes, qsizetype pos = 0)
        : store_(store), bytes_(bytes), pos_(pos)
    {
    }
    // Each throws std::out_of_range "Not enough bytes available." past the end.
    std::uint8_t readByte();
    std::uint32_t readU32();
    double readDouble();
    // Throws BoxFormatError for lists, maps and records nested deeper than maxNesting.
    BoxValue readValue();
    // A record body of several fields, by field index; unknown indexes are kept and may be ignored.
    std::map<int, BoxValue> readFields();
    qsizetype pos() const { return pos_; }

    // The stored records need a few levels; a deeper value is taken as damage rather than read by
    // recursion without end.
    static constexpr int maxNesting = 32;

private:
    void need(qsizetype n) const;
    BoxValue readNested(std::uint8_t tag);
    BoxValue readText();
    BoxValue readIntList();
    BoxValue readList();
    BoxValue readMap();
    BoxValue readRecord(std::uint8_t tag);
    const BoxStore& store_;
    const QByteArray& bytes_;
    qsizetype pos_;
    int depth_ = 0;
};

class BoxAdapter {
public:
    virtual ~BoxAdapter() = default;
    virtual int typeId() const = 0;
    // `record` points to an object of the adapter's type.
    virtual void write(BoxWriter& writer, const BoxRecord& record) const = 0;
    virtual BoxRecord read(BoxReader& reader) const = 0;
};

class Box {
public:
    Box(const BoxStore& store, QString name, QString filePath);
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    const QString& name() const { return name_; }
    const QString& filePath() const { return filePath_; }
    // Reads every frame; the last frame of a key wins.
    // - A frame cut short at the end of the file (an interrupted append) is cut off.
    // - Any other damage (a bad length or checksum, stray bytes, a value nested deeper than
    //   BoxReader::maxNesting): the whole file is copied aside (numbered "<file>.damaged",
    //   "<file>.damaged.2", ...), the good frames before and after the damage are kept (frames are found
    //   again by their length and checksum, in time linear in the file's size) and the box is rewritten
    //   with them.
    // - A frame that checks out but cannot be decoded otherwise (an unknown tag or type): the file is set
    //   aside (numbered "<file>.unreadable", ...) and the box opens empty.
    // - When the frames of replaced values outweigh the live ones and the file is larger than
    //   compactionFloor, the box is rewritten with its live frames.
    // A rewrite goes to a new file that is synced and renamed over the old one, so a crash leaves either
    // box whole. Throws BoxFormatError when the file cannot be opened or rewritten.
    void open();

    static constexpr qsizetype compactionFloor = 64 * 1024;
    // The bytes that the last open() ran through the checksum or the search for frames after damage.
    qsizetype checkedBytes() const { return checkedBytes_; }

    bool contains(const QString& key) const { return values_.contains(key); }
    std::optional<BoxValue> get(const QString& key) const;
    BoxValue get(const QString& key, const BoxValue& defaultValue) const;
    qsizetype size() const { return values_.size(); }
    QList<QString> keys() const { return values_.keys(); }

    // Visible to get() at once (as read back from its frame, so a lent record is not kept); the frame is
    // appended to the file. A failed write restores the earlier
    // value and is reported as an uncaught error. Throws (nothing changed) for a key over 255 bytes or a
    // value that cannot be encoded.
    void put(const QString& key, const BoxValue& value);

    // The encoded frame of one put.
    static QByteArray encodeFrame(const BoxStore& store, const QString& key, const BoxValue& value);

private:
    const BoxStore& store_;
    QString name_;
    QString filePath_;
    QFile file_;
    QHash<QString, BoxValue> values_;
    qsizetype checkedBytes_ = 0;
};

class BoxStore {
public:
    // The process-wide store.
    static BoxStore& instance();

    BoxStore() = default;
    BoxStore(const BoxStore&) = delete;
    BoxStore& operator=(const BoxStore&) = delete;

    // The folder where boxes are opened; created when the first box opens.
    void init(const QString& folder);
    const QString& folder() const { return folder_; }

    // Throws std::invalid_argument for a number outside 0..223 or one registered already.
    void registerAdapter(std::unique_ptr<BoxAdapter> adapter);
    bool isAdapterRegistered(int typeId) const { return adapters_.count(typeId) > 0; }
    const BoxAdapter* adapter(int typeId) const;

    // Opens the box (reading its file whole) or returns the one already open. Throws BoxFormatError
    // when the folder or the file cannot be opened or before init().
    Box& openBox(const QString& name);
    // The open box of that name, or null.
    Box* box(const QString& name) const;
    bool isBoxOpen(const QString& name) const { return box(name) != nullptr; }

    // Closes every box and forgets the adapters and the folder (tests).
    void reset();

    // The file of a box inside the folder.
    static QString boxFilePath(const QString& folder, const QString& name);

private:
    QString folder_;
    std::map<int, std::unique_ptr<BoxAdapter>> adapters_;
    std::vector<std::unique_ptr<Box>> boxes_;
};

// CRC-32 with the IEEE polynomial (reflected, start and final exclusive-or all ones).
std::uint32_t crc32(const char* data, qsizetype size);

}  // namespace sondrix::core
