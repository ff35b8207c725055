// The OpenAI-style base address of a model endpoint: the address every OpenAI-compatible request of an
// account endpoint is built on ("<base>/v1", then "chat/completions" or "models").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv {

// Every trailing "/" removed, then "/v1" appended unless the text already ends with it (exactly: "/V1"
// does not count). Nothing when the result is not an absolute URL with a host.
std::optional<std::string> openAIBase(std::string_view baseURL);

}  // namespace quv
