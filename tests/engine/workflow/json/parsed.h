// A JSON text as an exact value, for tests that write their values as literals; a text that does not parse
// fails the test and gives null.
#pragma once

#include <string_view>

#include <gtest/gtest.h>

#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {

inline JV parse(std::string_view text) {
  auto value = JSONV::decode(text);
  EXPECT_TRUE(value) << text << ": " << value.error().describe();
  return value ? *value : JV();
}

}  // namespace quv::workflow
