/*
 * Defines the fixed model of the two stored entities and converts their record structs to and from
 * rows of StoreValue. The bindings at the end pass a field table and their entity to writeRecord
 * or readRecord, which walk the entity's properties in order, find the struct member for each by
 * name and let its C++ type pick the encode or decode overload. A new property thus needs an entry
 * in the model, a struct member and a line in the field table under the same name.
 */
#include "core/object_store_model.h"

#include <stdexcept>
#include <variant>

namespace sondrix::core {

namespace {

// The order of the properties is also the position of each value in a StoreValues row. The
// conversions below go by the struct member's type and not by the PropertyType given here, so the
// two have to agree.
ObjectStoreModel buildModel()
{
    using P = PropertyType;
    ObjectStoreModel m;
    m.entities.push_back(ModelEntity{
        QStringLiteral("LastViewed"),
        1,
        3752103011788185241ULL,
        {
            {QStringLiteral("id"), 1, 4119019540587045579ULL, P::Id, std::nullopt},
            {QStringLiteral("datasetUuid"), 2, 5667991139851160535ULL, P::Text,
             ModelIndex{1, 8836487236589526156ULL, false}},
            {QStringLiteral("fileUuid"), 3, 8645818508395766011ULL, P::Text, std::nullopt},
            {QStringLiteral("timestamp"), 4, 2897917517343725528ULL, P::DateMillis, std::nullopt},
            {QStringLiteral("userKey"), 5, 151933062431876517ULL, P::Text, ModelIndex{2, 512071990764212957ULL, false}},
        },
    });
    m.entities.push_back(ModelEntity{
        QStringLiteral("UserPrefs"),
        2,
        3594207056169041898ULL,
        {
            {QStringLiteral("id"), 1, 2079495496000532505ULL, P::Id, std::nullopt},
            {QStringLiteral("userKey"), 2, 5286844365910088786ULL, P::Text, ModelIndex{3, 450492051120998016ULL, true}},
            {QStringLiteral("scopeUuid"), 3, 4416575416522011516ULL, P::OptionalText, std::nullopt},
            {QStringLiteral("attributesJson"), 4, 2646040437029144985ULL, P::Text, std::nullopt},
            {QStringLiteral("showLivePlot"), 5, 6668719720260161093ULL, P::Bool, std::nullopt},
            {QStringLiteral("isAttributesShownInDatasetTile"), 6, 4207218159128657773ULL, P::Bool, std::nullopt},
            {QStringLiteral("isDescriptionShownInDatasetTile"), 7, 7395985161111808406ULL, P::Bool, std::nullopt},
            {QStringLiteral("firstFileRegex"), 8, 2989579223482289305ULL, P::OptionalText, std::nullopt},
            {QStringLiteral("firstFileGlobPattern"), 9, 9186200298263134828ULL, P::OptionalText, std::nullopt},
            {QStringLiteral("maxTabWidth"), 10, 4845897403623440312ULL, P::OptionalInt64, std::nullopt},
            {QStringLiteral("dsListPanelWidth"), 11, 1142838473615387230ULL, P::OptionalDouble, std::nullopt},
            {QStringLiteral("jsonPanelWidth"), 12, 3902541375356427006ULL, P::OptionalDouble, std::nullopt},
            {QStringLiteral("trackLastFileViewed"), 13, 8277543692638048248ULL, P::Bool, std::nullopt},
            {QStringLiteral("galleryImageFitContain"), 14, 5583387436302000961ULL, P::Bool, std::nullopt},
            {QStringLiteral("priorityAttributesJson"), 15, 1844457537122749685ULL, P::Text, std::nullopt},
        },
    });
    // These repeat the highest ids used above, entity 2 and index 3, each with its uid, and must
    // move along when an entity or index is added. The relation counterparts stay 0, as no
    // relation is declared.
    m.lastEntityId = 2;
    m.lastEntityUid = 3594207056169041898ULL;
    m.lastIndexId = 3;
    m.lastIndexUid = 450492051120998016ULL;
    return m;
}

// Missing values read as the neutral value of their kind: "" for texts, false for booleans, absent otherwise.
QString text(const StoreValue& v)
{
    if (const auto* s = std::get_if<QString>(&v)) {
        return *s;
    }
    return {};
}

// Keeps absent and empty apart, unlike text(): an unset scopeUuid comes back as nullopt, a stored
// "" as an empty string.
std::optional<QString> optText(const StoreValue& v)
{
    if (const auto* s = std::get_if<QString>(&v)) {
        return *s;
    }
    return std::nullopt;
}

// Booleans travel as integers, so any nonzero integer reads as true; a text or a double counts as
// missing.
bool boolean(const StoreValue& v)
{
    if (const auto* i = std::get_if<qint64>(&v)) {
        return *i != 0;
    }
    return false;
}

std::optional<qint64> optInt(const StoreValue& v)
{
    if (const auto* i = std::get_if<qint64>(&v)) {
        return *i;
    }
    return std::nullopt;
}

// Accepts an integer too, so a width held as the integer 300 reads as 300.0 instead of as absent.
std::optional<double> optDouble(const StoreValue& v)
{
    if (const auto* d = std::get_if<double>(&v)) {
        return *d;
    }
    if (const auto* i = std::get_if<qint64>(&v)) {
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

// An empty optional becomes monostate. The casts put each number into the one integer or floating
// alternative of StoreValue, which is where optInt and optDouble look for it.
template <typename T>
StoreValue opt(const std::optional<T>& v)
{
    if (!v) {
        return std::monostate{};
    }
    if constexpr (std::is_same_v<T, QString>) {
        return *v;
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<qint64>(*v);
    } else {
        return static_cast<double>(*v);
    }
}

StoreValue flag(bool b)
{
    return static_cast<qint64>(b ? 1 : 0);
}

// readRecord indexes the row by property position, so a shorter row would be read past its end. A
// UserPrefs row needs 15 values, a LastViewed row 5.
void requireSize(const StoreValues& v, const ModelEntity& e)
{
    if (v.size() != e.properties.size()) {
        throw std::invalid_argument("record has the wrong number of values for " + e.name.toStdString());
    }
}

StoreValue encode(qint64 v)
{
    return v;
}
StoreValue encode(const QString& v)
{
    return v;
}
StoreValue encode(bool v)
{
    return flag(v);
}
// An invalid time has no milliseconds to store and is written as absent; a valid one becomes its
// distance from the epoch, so one and a half seconds after it is 1500.
StoreValue encode(const QDateTime& v)
{
    return v.isValid() ? StoreValue(v.toMSecsSinceEpoch()) : StoreValue(std::monostate{});
}
template <typename T>
StoreValue encode(const std::optional<T>& v)
{
    return opt(v);
}

void decode(const StoreValue& v, qint64& out)
{
    out = optInt(v).value_or(0);
}
void decode(const StoreValue& v, QString& out)
{
    out = text(v);
}
void decode(const StoreValue& v, bool& out)
{
    out = boolean(v);
}
void decode(const StoreValue& v, QDateTime& out)
{
    // Stored in milliseconds; read back in local time.
    if (const auto ms = optInt(v)) {
        // Without a value `out` stays as it was, which in readRecord is the null QDateTime of a
        // fresh record, so an invalid time survives a write and a read as invalid.
        out = QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
    }
}
void decode(const StoreValue& v, std::optional<QString>& out)
{
    out = optText(v);
}
void decode(const StoreValue& v, std::optional<qint64>& out)
{
    out = optInt(v);
}
void decode(const StoreValue& v, std::optional<double>& out)
{
    out = optDouble(v);
}

// One member of a record struct and the model property that stores it.
template <typename R>
struct RecordField {
    using Member = std::variant<qint64 R::*, QString R::*, bool R::*, QDateTime R::*, std::optional<QString> R::*,
                                std::optional<qint64> R::*, std::optional<double> R::*>;
    const char* property;
    Member member;
};

// Returns a reference into the static table. A property without an entry throws, so a model and a
// table that drifted apart show up at the first write or read of that entity.
template <typename R, std::size_t N>
const RecordField<R>& fieldOf(const RecordField<R> (&fields)[N], const QString& property)
{
    for (const RecordField<R>& f : fields) {
        if (property == QLatin1String(f.property)) {
            return f;
        }
    }
    throw std::logic_error("no field for the property " + property.toStdString());
}

// The values of `r` in the entity's property order.
template <typename R, std::size_t N>
StoreValues writeRecord(const RecordField<R> (&fields)[N], const ModelEntity& entity, const R& r)
{
    StoreValues out;
    out.reserve(entity.properties.size());
    for (const ModelProperty& p : entity.properties) {
        std::visit([&](auto member) { out.push_back(encode(r.*member)); }, fieldOf(fields, p.name).member);
    }
    return out;
}

template <typename R, std::size_t N>
R readRecord(const RecordField<R> (&fields)[N], const ModelEntity& entity, const StoreValues& v)
{
    requireSize(v, entity);
    // Starts with the struct's own initial values, but an absent value mostly replaces them with
    // the neutral one: a missing showLivePlot ends up false although a fresh UserPrefs has true.
    R r;
    for (std::size_t i = 0; i < entity.properties.size(); ++i) {
        std::visit([&](auto member) { decode(v[i], r.*member); }, fieldOf(fields, entity.properties[i].name).member);
    }
    return r;
}

// The record structs' members by property name; the model above fixes the stored order.
const RecordField<UserPrefs> kUserPrefsFields[] = {
    {"id", &UserPrefs::id},
    {"userKey", &UserPrefs::userKey},
    {"scopeUuid", &UserPrefs::scopeUuid},
    {"attributesJson", &UserPrefs::attributesJson},
    {"showLivePlot", &UserPrefs::showLivePlot},
    {"isAttributesShownInDatasetTile", &UserPrefs::isAttributesShownInDatasetTile},
    {"isDescriptionShownInDatasetTile", &UserPrefs::isDescriptionShownInDatasetTile},
    {"firstFileRegex", &UserPrefs::firstFileRegex},
    {"firstFileGlobPattern", &UserPrefs::firstFileGlobPattern},
    {"maxTabWidth", &UserPrefs::maxTabWidth},
    {"dsListPanelWidth", &UserPrefs::dsListPanelWidth},
    {"jsonPanelWidth", &UserPrefs::jsonPanelWidth},
    {"trackLastFileViewed", &UserPrefs::trackLastFileViewed},
    {"galleryImageFitContain", &UserPrefs::galleryImageFitContain},
    {"priorityAttributesJson", &UserPrefs::priorityAttributesJson},
};

const RecordField<LastViewed> kLastViewedFields[] = {
    {"id", &LastViewed::id},
    {"datasetUuid", &LastViewed::datasetUuid},
    {"fileUuid", &LastViewed::fileUuid},
    {"timestamp", &LastViewed::timestamp},
    {"userKey", &LastViewed::userKey},
};

}  // namespace

// The reference points into this model's own vector, so it holds as long as the model lives and
// its entities are not changed. An unknown name throws instead of yielding an empty entity.
const ModelEntity& ObjectStoreModel::entity(const QString& name) const
{
    for (const auto& e : entities) {
        if (e.name == name) {
            return e;
        }
    }
    throw std::out_of_range("no entity " + name.toStdString() + " in the model");
}

// The first caller builds the model, and C++ makes other threads arriving meanwhile wait. The
// references handed out by entity() rely on this one instance staying in place.
const ObjectStoreModel& getObjectStoreModel()
{
    static const ObjectStoreModel model = buildModel();
    return model;
}

const ModelEntity& EntityBinding<UserPrefs>::entity()
{
    return getObjectStoreModel().entity(QStringLiteral("UserPrefs"));
}

StoreValues EntityBinding<UserPrefs>::write(const UserPrefs& r)
{
    return writeRecord(kUserPrefsFields, entity(), r);
}

UserPrefs EntityBinding<UserPrefs>::read(const StoreValues& v)
{
    return readRecord(kUserPrefsFields, entity(), v);
}

const ModelEntity& EntityBinding<LastViewed>::entity()
{
    return getObjectStoreModel().entity(QStringLiteral("LastViewed"));
}

StoreValues EntityBinding<LastViewed>::write(const LastViewed& r)
{
    return writeRecord(kLastViewedFields, entity(), r);
}

LastViewed EntityBinding<LastViewed>::read(const StoreValues& v)
{
    return readRecord(kLastViewedFields, entity(), v);
}

}  // namespace sondrix::core
