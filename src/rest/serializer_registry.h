#pragma once
// The serializer registry: every REST value type and enumeration by its wire name and its C++ type,
// plus the calendar-date and date-time serializers. Built once on first use and never changed afterwards.
// THREADING: standardSerializers() is built thread-safely on first use; the registry is read-only after that.
#include <any>
#include <functional>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "rest/codec.h"
#include "rest/model.h"

namespace sondrix::rest {

struct SerializerEntry {
    enum class Kind { Model, Enumeration, Primitive };

    QString wireName;
    std::type_index type;
    Kind kind;
    std::function<Json(const std::any&)> write;
    std::function<std::any(const Json&)> read;
};

class SerializerRegistryBuilder;

class SerializerRegistry {
public:
    using Builder = SerializerRegistryBuilder;

    const SerializerEntry* find(const QString& wireName) const;
    const SerializerEntry* find(std::type_index type) const;
    template <class T>
    const SerializerEntry* find() const
    {
        return find(std::type_index(typeid(T)));
    }
    // Wire names in the order of registration.
    QStringList wireNames() const;

    // Type-erased writing and reading by wire name; an unknown name fails with RestError.
    Json serialize(const QString& wireName, const std::any& value) const;
    std::any deserialize(const QString& wireName, const Json& json) const;

    // Writing and reading under a declared C++ type (models, enumerations, lists and maps of them, primitives).
    template <class T>
    Json serialize(const T& value) const
    {
        return writeAs<T>(value);
    }
    template <class T>
    T deserialize(const Json& json) const
    {
        return readAs<T>(json);
    }

private:
    friend class SerializerRegistryBuilder;
    std::vector<SerializerEntry> entries_;
    QHash<QString, std::size_t> byName_;
    std::unordered_map<std::type_index, std::size_t> byType_;
};

class SerializerRegistryBuilder {
public:
    SerializerRegistryBuilder() = default;
    explicit SerializerRegistryBuilder(const SerializerRegistry& from) : r_(from) {}

    // An entry under a type or wire name already taken replaces the earlier one.
    SerializerRegistryBuilder& add(SerializerEntry entry);
    template <class T>
    SerializerRegistryBuilder& addModel()
    {
        return add(entryFor<T>(T::modelName(), SerializerEntry::Kind::Model));
    }
    template <RestEnum E>
    SerializerRegistryBuilder& addEnum()
    {
        return add(entryFor<E>(QString::fromLatin1(EnumInfo<E>::kName), SerializerEntry::Kind::Enumeration));
    }
    template <class T>
    SerializerRegistryBuilder& addPrimitive(const QString& wireName)
    {
        return add(entryFor<T>(wireName, SerializerEntry::Kind::Primitive));
    }
    SerializerRegistry build() const { return r_; }

private:
    template <class T>
    static SerializerEntry entryFor(const QString& wireName, SerializerEntry::Kind kind)
    {
        return SerializerEntry{
            wireName, std::type_index(typeid(T)), kind,
            [wireName](const std::any& v) -> Json {
                const T* p = std::any_cast<T>(&v);
                if (!p) {
                    throw RestError(QStringLiteral("Value is not of type '") + wireName + QLatin1Char('\''));
                }
                return writeAs<T>(*p);
            },
            [](const Json& j) -> std::any { return readAs<T>(j); }};
    }
    SerializerRegistry r_;
};

// Adds every REST value type and enumeration.
void addRestModels(SerializerRegistry::Builder& b);

// The registry of all REST traffic.
const SerializerRegistry& standardSerializers();

}  // namespace sondrix::rest
