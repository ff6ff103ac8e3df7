#pragma once
// A small insertion-ordered map: attribute maps keep the order in which their entries came, and setting a
// known key replaces its value in place.
// THREADING: plain value.
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

namespace sondrix::localdb {

template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;
    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries)
    {
        for (const auto& e : entries) {
            set(e.first, e.second);
        }
    }

    void set(const QString& key, V value)
    {
        for (auto& e : entries_) {
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(key, std::move(value));
    }
    const V* find(const QString& key) const
    {
        for (const auto& e : entries_) {
            if (e.first == key) {
                return &e.second;
            }
        }
        return nullptr;
    }
    bool contains(const QString& key) const { return find(key) != nullptr; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const OrderedMap&) const = default;

private:
    std::vector<Entry> entries_;
};

// Attribute key to value, as a dataset holds them.
using AttributeMap = OrderedMap<QString>;
// Attribute key to the accepted values, as a list filter gives them.
using AttributeFilter = OrderedMap<QStringList>;

// "{key: value, key2: value2}"
inline QString printAttributeMap(const AttributeMap& map)
{
    QStringList parts;
    for (const auto& [k, v] : map) {
        parts << k + QStringLiteral(": ") + v;
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace sondrix::localdb
