#include "device.h"

#include "json_read.h"

namespace mivo {

Device Device::fromJson(const QJsonObject &json)
{
    using namespace json;
    Device device;
    // A row without an id is still shown; it just cannot be matched to this window.
    device.id = textOr(json, u"id", {}, {});
    device.connectedAt = optionalInteger(json, u"connectedAt").value_or(0);
    return device;
}

} // namespace mivo
