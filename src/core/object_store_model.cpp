#include "core/object_store_model.h"

#include <stdexcept>

namespace sondrix::core {

namespace {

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

std::optional<QString> optText(const StoreValue& v)
{
    if (const auto* s = std::get_if<QString>(&v)) {
        return *s;
    }
    return std::nullopt;
}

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

void requireSize(const StoreValues& v, const ModelEntity& e)
{
    if (v.size() != e.properties.size()) {
        throw std::invalid_argument("record has the wrong number of values for " + e.name.toStdString());
    }
}

}  // namespace

const ModelEntity& ObjectStoreModel::entity(const QString& name) const
{
    for (const auto& e : entities) {
        if (e.name == name) {
            return e;
        }
    }
    throw std::out_of_range("no entity " + name.toStdString() + " in the model");
}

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
    return {
        r.id,
        r.userKey,
        opt(r.scopeUuid),
        r.attributesJson,
        flag(r.showLivePlot),
        flag(r.isAttributesShownInDatasetTile),
        flag(r.isDescriptionShownInDatasetTile),
        opt(r.firstFileRegex),
        opt(r.firstFileGlobPattern),
        opt(r.maxTabWidth),
        opt(r.dsListPanelWidth),
        opt(r.jsonPanelWidth),
        flag(r.trackLastFileViewed),
        flag(r.galleryImageFitContain),
        r.priorityAttributesJson,
    };
}

UserPrefs EntityBinding<UserPrefs>::read(const StoreValues& v)
{
    requireSize(v, entity());
    UserPrefs r;
    r.id = optInt(v[0]).value_or(0);
    r.userKey = text(v[1]);
    r.scopeUuid = optText(v[2]);
    r.attributesJson = text(v[3]);
    r.showLivePlot = boolean(v[4]);
    r.isAttributesShownInDatasetTile = boolean(v[5]);
    r.isDescriptionShownInDatasetTile = boolean(v[6]);
    r.firstFileRegex = optText(v[7]);
    r.firstFileGlobPattern = optText(v[8]);
    r.maxTabWidth = optInt(v[9]);
    r.dsListPanelWidth = optDouble(v[10]);
    r.jsonPanelWidth = optDouble(v[11]);
    r.trackLastFileViewed = boolean(v[12]);
    r.galleryImageFitContain = boolean(v[13]);
    r.priorityAttributesJson = text(v[14]);
    return r;
}

const ModelEntity& EntityBinding<LastViewed>::entity()
{
    return getObjectStoreModel().entity(QStringLiteral("LastViewed"));
}

StoreValues EntityBinding<LastViewed>::write(const LastViewed& r)
{
    StoreValue time = std::monostate{};
    if (r.timestamp.isValid()) {
        time = r.timestamp.toMSecsSinceEpoch();
    }
    return {r.id, r.datasetUuid, r.fileUuid, time, r.userKey};
}

LastViewed EntityBinding<LastViewed>::read(const StoreValues& v)
{
    requireSize(v, entity());
    LastViewed r;
    r.id = optInt(v[0]).value_or(0);
    r.datasetUuid = text(v[1]);
    r.fileUuid = text(v[2]);
    if (const auto ms = optInt(v[3])) {
        r.timestamp = QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
    }
    r.userKey = text(v[4]);
    return r;
}

}  // namespace sondrix::core
