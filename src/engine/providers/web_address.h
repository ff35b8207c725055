// Whether a text can address a model server: an absolute URL with a host whose scheme is "http" or
// "https", written in lower case.
#pragma once

#include <string>
#include <string_view>

namespace quv {

bool isWebAddress(std::string_view text);
// The host of an absolute URL as the messages name it (IPv6 literals without brackets); empty when none.
std::string hostOf(std::string_view text);

}  // namespace quv
