// An ID token as a sign-in server would issue it, with any payload and an unchecked signature.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/base64.h"

namespace quv::test {

inline std::string unsignedIDToken(std::string_view payload, std::string_view signature = "sig") {
  std::string middle = base64::encode(payload);
  for (char& c : middle) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!middle.empty() && middle.back() == '=') middle.pop_back();
  return "eyJhbGciOiJSUzI1NiJ9." + middle + "." + std::string(signature);
}

}  // namespace quv::test
