// Decodes outside JSON as one registered REST type: the first byte picks the type, the rest is the body.
// A decodable body must also write back and decode again to the same JSON; anything but a RestError from
// decoding is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "rest/json.h"
#include "rest/serializer_registry.h"

using namespace sondrix::rest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const SerializerRegistry& registry = standardSerializers();
    static const QStringList names = registry.wireNames();
    const QString& name = names[data[0] % names.size()];

    const Json body = Json::parse(data + 1, data + size, nullptr, false);
    if (body.is_discarded()) {
        return 0;
    }
    std::any value;
    try {
        value = registry.deserialize(name, body);
    } catch (const RestError&) {
        return 0;
    }
    const Json written = registry.serialize(name, value);
    const Json again = registry.serialize(name, registry.deserialize(name, written));
    if (written != again) {
        std::fprintf(stderr, "%s: written form does not read back:\n%s\n%s\n", qPrintable(name), written.dump().c_str(),
                     again.dump().c_str());
        std::abort();
    }
    return 0;
}
