// The fixed labels that begin every byte string a seal binds: two version labels, the part names of the title, the
// body, the signature and the wrapped keys, and the suffix of the HPKE info. Every installation must use these exact
// bytes: changing one cuts installed devices off from each other.
#pragma once

#include <string_view>

namespace quv::e2e_labels {

// 18 bytes each: version 2 messages (those with a workgroup execution mark) and every other version.
inline constexpr std::string_view version1 = "quv-dispatch-e2e/1";
inline constexpr std::string_view version2 = "quv-dispatch-e2e/2";

inline constexpr std::string_view title = "title";    // 5 bytes
inline constexpr std::string_view body = "body";      // 4 bytes
inline constexpr std::string_view signature = "sig";  // 3 bytes
inline constexpr std::string_view wrap = "wrap";      // 4 bytes

// The HPKE info is the version label followed by this suffix: 23 bytes.
inline constexpr std::string_view hpkeSuffix = "/hpke";  // 5 bytes

static_assert(version1.size() == 18 && version2.size() == 18 && version1 != version2);
static_assert(title.size() == 5 && body.size() == 4 && signature.size() == 3 && wrap.size() == 4);
static_assert(hpkeSuffix.size() == 5);

}  // namespace quv::e2e_labels
