/*
 * Builds a failure answer as JSON text; the line feed is appended by BusEndpoint::serve().
 */
#include "engine/localbus/bus_protocol.h"

#include "engine/json/json_value.h"

namespace quv::bus_protocol {

std::string failureLine(const Failure& failure) {
  return JSONValue(JSONObject{{"v", 1}, {"ok", false}, {"error", failure.error}, {"message", failure.message}})
      .jsonString();
}

}  // namespace quv::bus_protocol
