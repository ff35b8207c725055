// What the web-search and usage pages' controls write: a default never, the value otherwise; the tool order
// split, trimmed and emptied; and the budget variable read as a signed 64-bit whole number above zero.
#include "core/settings/service_setting_writes.h"

#include <gtest/gtest.h>

#include "core/settings/web_search_config.h"

namespace quv {
namespace {

// Flattens a write into one string so that a table row can hold either outcome. An empty optional,
// which stands for removing the key, becomes <removed>; a real value is its JSON text, so strings
// keep their quotes and cannot be mistaken for the marker.
std::string written(const std::optional<JSONValue>& value) { return value ? value->jsonString() : "<removed>"; }

TEST(ServiceWrites, EachControlWritesItsValueAndRemovesItsDefault) {
  struct Case {
    std::optional<JSONValue> value;
    const char* expected;
  };
  using Identity = TelemetryConfig::Identity;
  // For toggle the first argument is the new value and the second the default, so toggle(false,
  // true) writes false while toggle(true, true) removes the key. The tools rows trim spaces and
  // tabs around each part and drop empty parts: " , " leaves no part at all and so removes the
  // key.
  const Case cases[] = {
      {service_writes::text("https://relay.test"), R"("https://relay.test")"},
      {service_writes::text(""), "<removed>"},
      {service_writes::choice("brave"), R"("brave")"},
      {service_writes::choice(""), "<removed>"},
      {service_writes::toggle(true, false), "true"},
      {service_writes::toggle(false, false), "<removed>"},
      {service_writes::toggle(false, true), "false"},
      {service_writes::toggle(true, true), "<removed>"},
      {telemetry_writes::relay(true), "<removed>"},
      {telemetry_writes::relay(false), "false"},
      {telemetry_writes::identity(Identity::plain), "<removed>"},
      {telemetry_writes::identity(Identity::hash), R"("hash")"},
      {telemetry_writes::identity(Identity::none), R"("none")"},
      {web_search_writes::tools(" a , ,b "), R"(["a","b"])"},
      {web_search_writes::tools("a"), R"(["a"])"},
      {web_search_writes::tools("\ta\t,b"), R"(["a","b"])"},
      {web_search_writes::tools(",,"), "<removed>"},
      {web_search_writes::tools(""), "<removed>"},
      {web_search_writes::tools(" , "), "<removed>"},
  };
  // The rows have no name, so the index is what identifies a failing one.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(written(cases[i].value), cases[i].expected) << i;
}

TEST(ServiceWrites, TheBudgetVariableCountsOnlyAsAWholeNumberAboveZero) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> expected;
  };
  // 9223372036854775807 is the largest signed 64-bit value and counts; one more is refused, not
  // clamped. A leading plus is accepted, but a trailing space as in "7 " is not trimmed and voids
  // the value.
  for (const Case& c : {Case{"7", 7}, Case{"+12", 12}, Case{"9223372036854775807", INT64_MAX}, Case{"0", {}},
                        Case{"-3", {}}, Case{"x", {}}, Case{"7 ", {}}, Case{"9223372036854775808", {}},
                        Case{"", {}}}) {
    EXPECT_EQ(WebSearchConfig::budgetOverride({{"QUV_WEB_SEARCH_MAX_PER_SESSION", c.value}}), c.expected) << c.value;
  }
  // An environment without the variable gives the same empty result as an unusable value.
  EXPECT_EQ(WebSearchConfig::budgetOverride({}), std::nullopt);
}

}  // namespace
}  // namespace quv
