#pragma once
// The fixed model of the per-user object store: the entities UserPrefs and LastViewed, their property and
// index identifiers, and the binding of each entity to its record struct. An existing store is matched
// against these identifiers, so they never change.
// THREADING: plain values; no shared state.
#include <optional>
#include <variant>
#include <vector>

#include <QDateTime>
#include <QString>

namespace sondrix::core {

enum class PropertyType { Id, Text, OptionalText, Bool, OptionalInt64, OptionalDouble, DateMillis };

struct ModelIndex {
    int id = 0;
    quint64 uid = 0;
    bool unique = false;
};

struct ModelProperty {
    QString name;
    int id = 0;
    quint64 uid = 0;
    PropertyType type = PropertyType::Text;
    std::optional<ModelIndex> index;
};

struct ModelEntity {
    QString name;
    int id = 0;
    quint64 uid = 0;
    std::vector<ModelProperty> properties;  // the record identifier first
};

struct ObjectStoreModel {
    std::vector<ModelEntity> entities;
    int lastEntityId = 0;
    quint64 lastEntityUid = 0;
    int lastIndexId = 0;
    quint64 lastIndexUid = 0;
    int lastRelationId = 0;
    quint64 lastRelationUid = 0;

    const ModelEntity& entity(const QString& name) const;
};

const ObjectStoreModel& getObjectStoreModel();

// One stored value: absent, an integer (also booleans and times), a double or a text.
using StoreValue = std::variant<std::monostate, qint64, double, QString>;
using StoreValues = std::vector<StoreValue>;  // in the entity's property order

// The preferences of one user key.
struct UserPrefs {
    qint64 id = 0;
    QString userKey;
    std::optional<QString> scopeUuid;
    QString attributesJson = QStringLiteral("{}");
    bool showLivePlot = true;
    bool isAttributesShownInDatasetTile = true;
    bool isDescriptionShownInDatasetTile = false;
    std::optional<QString> firstFileRegex;
    std::optional<QString> firstFileGlobPattern;
    std::optional<qint64> maxTabWidth;
    std::optional<double> dsListPanelWidth;
    std::optional<double> jsonPanelWidth;
    bool trackLastFileViewed = true;
    bool galleryImageFitContain = false;
    QString priorityAttributesJson = QStringLiteral("[]");

    bool operator==(const UserPrefs&) const = default;
};

// The file a user last viewed in one dataset.
struct LastViewed {
    qint64 id = 0;
    QString datasetUuid;
    QString fileUuid;
    QDateTime timestamp;  // local time, millisecond precision
    QString userKey;
};

// How a record struct is written to and read from its entity's values.
template <typename T>
struct EntityBinding;

template <>
struct EntityBinding<UserPrefs> {
    static const ModelEntity& entity();
    static StoreValues write(const UserPrefs& r);
    static UserPrefs read(const StoreValues& v);
    static qint64 getId(const UserPrefs& r) { return r.id; }
    static void setId(UserPrefs& r, qint64 id) { r.id = id; }
};

template <>
struct EntityBinding<LastViewed> {
    static const ModelEntity& entity();
    static StoreValues write(const LastViewed& r);
    static LastViewed read(const StoreValues& v);
    static qint64 getId(const LastViewed& r) { return r.id; }
    static void setId(LastViewed& r, qint64 id) { r.id = id; }
};

}  // namespace sondrix::core
