// The local bus endpoint answers every request line with the success line or a well-formed failure, and a registration
// record that decodes encodes back to the same record. "TOKEN" in the input stands for the endpoint's token, so
// deliveries and receipts are reached too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/json/json_dom.h"
#include "engine/json/json_value.h"
#include "engine/localbus/bus_endpoint.h"
#include "engine/localbus/bus_protocol.h"
#include "engine/localbus/bus_records.h"
#include "engine/localbus/bus_records_decode.h"

namespace {

quv::BusEndpoint& endpoint() {
  static const std::shared_ptr<quv::BusEndpoint> made = [] {
    auto e = quv::BusEndpoint::make({"/nonexistent/run",
                                     "quv-mac",
                                     "/nonexistent",
                                     std::chrono::seconds(20),
                                     {},
                                     [](const quv::BusSessionRef&, const quv::WakeInfo& wake) {
                                       if (wake.id.empty()) std::abort();
                                     },
                                     {},
                                     nullptr,
                                     std::chrono::seconds(3)});
    const std::string stamp = "2026-01-01T00:00:00Z";
    e->setSessions({quv::BusSession{"quv-mac", "a", {}, {}, {}, {}, {}, "d", {}, stamp, stamp},
                    quv::BusSession{"quv-cli", "b", {}, {}, {}, {}, {}, "d", {}, stamp, stamp}});
    return e;
  }();
  return *made;
}

void checkAnswer(std::string_view line) {
  const std::string answer = endpoint().answer(line);
  if (answer == quv::bus_protocol::successLine) return;
  auto value = quv::JSONValue::parse(answer);
  if (!value || !value->isObject() || value->asObject()->size() != 4) std::abort();
  if (value->jsonString() != answer) std::abort();  // compact, keys sorted
  const quv::JSONValue* ok = value->find("ok");
  if (!ok || !ok->asBool() || *ok->asBool() || value->find("v")->intValue() != 1) std::abort();
  if (!value->find("error")->isString() || !value->find("message")->isString()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = input.find("TOKEN"); at != std::string::npos; at = input.find("TOKEN", at)) {
    input.replace(at, 5, endpoint().token());
  }
  checkAnswer(input);

  if (auto value = quv::JSONValue::parse(input)) {
    auto registration = quv::BusRegistration::fromJSON(*value);
    if (registration) {
      auto again = quv::BusRegistration::fromJSON(registration->toJSON());
      if (!again || !(*again == *registration)) std::abort();
    }
    // A listing decodes the parser's document, keeping keys as text: the same record, written back the same.
    static quv::json::DOMParser parser;
    auto document = parser.parse(input);
    if (!document) std::abort();
    auto listed = quv::bus_records::decodeRegistration(*document);
    if (listed.has_value() != registration.has_value()) std::abort();
    if (listed && (!(*listed == *registration) || listed->toJSON().jsonString() != registration->toJSON().jsonString())) {
      std::abort();
    }
  }
  return 0;
}
