/*
 * The text is completed first and parsed last, so the check covers the very string that is
 * returned.
 */
#include "engine/net/openai_base.h"

#include "engine/net/strict_url.h"

namespace quv {

std::optional<std::string> openAIBase(std::string_view baseURL) {
  while (baseURL.ends_with('/')) baseURL.remove_suffix(1);
  std::string text(baseURL);
  if (!text.ends_with("/v1")) text += "/v1";
  if (!strict_url::parse(text)) return std::nullopt;
  return text;
}

}  // namespace quv
