/*
 * Stores entries in one vector and finds them through two indexes, by wire name and by C++ type.
 * Both indexes hold positions rather than pointers, so they stay valid when the vector grows or
 * the registry is copied by build(). standardSerializers() fills a builder once and hands out the
 * finished registry.
 */
#include "rest/serializer_registry.h"

namespace sondrix::rest {

// Picks the slot by wire name first and by type only if the name is new; with neither known, the
// entry goes to the end. A replaced entry keeps its position, and with it its place in
// wireNames().
SerializerRegistryBuilder& SerializerRegistryBuilder::add(SerializerEntry entry)
{
    auto& r = r_;
    const auto byName = r.byName_.constFind(entry.wireName);
    const auto byType = r.byType_.find(entry.type);
    std::size_t slot = r.entries_.size();
    if (byName != r.byName_.cend()) {
        slot = *byName;
    } else if (byType != r.byType_.end()) {
        slot = byType->second;
    }
    if (slot == r.entries_.size()) {
        r.entries_.push_back(std::move(entry));
    } else {
        // Drop the index entries of the one being replaced before re-indexing.
        r.byName_.remove(r.entries_[slot].wireName);
        r.byType_.erase(r.entries_[slot].type);
        r.entries_[slot] = std::move(entry);
    }
    // Reads from the stored entry, because the parameter has been moved from.
    r.byName_.insert(r.entries_[slot].wireName, slot);
    r.byType_.insert_or_assign(r.entries_[slot].type, slot);
    return *this;
}

// The pointer leads into entries_ and is valid as long as the registry is; null means the name
// isn't registered.
const SerializerEntry* SerializerRegistry::find(const QString& wireName) const
{
    const auto it = byName_.constFind(wireName);
    return it == byName_.cend() ? nullptr : &entries_[*it];
}

const SerializerEntry* SerializerRegistry::find(std::type_index type) const
{
    const auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : &entries_[it->second];
}

QStringList SerializerRegistry::wireNames() const
{
    QStringList out;
    for (const auto& e : entries_) {
        out << e.wireName;
    }
    return out;
}

// The value must hold exactly the C++ type registered under the name; the entry's writer throws
// RestError otherwise.
Json SerializerRegistry::serialize(const QString& wireName, const std::any& value) const
{
    const auto* e = find(wireName);
    if (!e) {
        throw RestError(QStringLiteral("No serializer for '") + wireName + QLatin1Char('\''));
    }
    return e->write(value);
}

// The result holds the registered C++ type, so the caller needs an any_cast to that type.
std::any SerializerRegistry::deserialize(const QString& wireName, const Json& json) const
{
    const auto* e = find(wireName);
    if (!e) {
        throw RestError(QStringLiteral("No serializer for '") + wireName + QLatin1Char('\''));
    }
    return e->read(json);
}

const SerializerRegistry& standardSerializers()
{
    static const SerializerRegistry registry = [] {
        SerializerRegistry::Builder b;
        // Models come first, so the two primitives below follow them in wireNames().
        addRestModels(b);
        b.addPrimitive<Date>(QStringLiteral("Date"));
        b.addPrimitive<UtcDateTime>(QStringLiteral("DateTime"));
        return b.build();
    }();
    return registry;
}

}  // namespace sondrix::rest
