// Opens outside bytes as a box file, the way the plot-state store opens its boxes at every start: damaged
// frames are searched past, and the box is rewritten with the good ones. Only a BoxFormatError may come out;
// the rewritten box must then open clean, with the same values, and nothing more set aside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/box_store.h"

using namespace sondrix::core;

namespace {

// A record of two integers, so record tags decode as they do for the plot model's types.
struct Pair {
    std::int64_t a = 0;
    std::int64_t b = 0;
};

class PairAdapter : public BoxAdapter {
public:
    int typeId() const override { return 5; }
    void write(BoxWriter& w, const BoxRecord& r) const override
    {
        w.writeFields({{0, r.as<Pair>().a}, {1, r.as<Pair>().b}});
    }
    BoxRecord read(BoxReader& r) const override
    {
        auto f = r.readFields();
        const auto at = [&](int i) { return f.count(i) ? f.at(i).toInt() : 0; };
        return BoxRecord::own(5, std::make_shared<const Pair>(Pair{at(0), at(1)}));
    }
};

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("store"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    {
        QFile f(BoxStore::boxFilePath(folder, QStringLiteral("b")));
        if (!f.open(QIODevice::WriteOnly)) {
            std::abort();
        }
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    BoxStore store;
    store.init(folder);
    store.registerAdapter(std::make_unique<PairAdapter>());
    qsizetype keys = 0;
    try {
        keys = store.openBox(QStringLiteral("b")).size();
    } catch (const BoxFormatError&) {
        return 0;
    }
    const QStringList afterFirst = entries(folder);
    store.reset();
    store.init(folder);
    store.registerAdapter(std::make_unique<PairAdapter>());
    Box& again = store.openBox(QStringLiteral("b"));
    if (again.size() != keys || entries(folder) != afterFirst) {
        std::abort();
    }
    // Bounded work: at most the file twice through the checksum and once through the search.
    if (again.checkedBytes() > 3 * static_cast<qsizetype>(size) + 16) {
        std::abort();
    }
    return 0;
}
