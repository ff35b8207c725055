// Pages a tool call makes worth looking at in the session's browser pane: an HTML file that Write or Edit
// produced, or the address of a local development server that a Bash command printed. The log decides per
// offer whether to ask the user, reload the page already shown, or stay silent.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/foundation/tool.h"
#include "engine/json/json_value.h"

namespace quv {

struct WebOffer {
  std::string url;    // a file URL of a page file, or an http(s) address of a local server
  std::string label;  // the file's name as written, or the whole address
  bool isFile() const { return url.starts_with("file:"); }
  bool operator==(const WebOffer&) const = default;
};

namespace web_preview {

// File extensions of pages, compared in lower case.
inline constexpr std::string_view pageExtensions[] = {"html", "htm"};

// Nothing for a failed call; for Write and Edit a page file by its "file_path" (relative paths in `cwd`,
// anywhere on disk); for Bash the first local server address in the output.
std::optional<WebOffer> offer(std::string_view tool, const JSONValue& input, const ToolOutput& output,
                              const std::string& cwd);
// The first "http(s)://" address on localhost, 127.0.0.1, 0.0.0.0 or [::1] with a port of two to five
// digits in the text (case-insensitive), with the last two hosts written as "localhost" and trailing ".",
// ",", ";" and ":" removed; nothing when there is none, its port is outside 1 to 65535 or it is not a URL.
std::optional<std::string> localServer(std::string_view text);

}  // namespace web_preview

// Which offers the user was already asked about: once per session and address.
class WebOfferLog {
 public:
  enum class Action { ask, reload, skip };
  // reload when `showing` is the offered address; else ask the first time in the session and skip after.
  Action action(const WebOffer& offer, std::string_view session, const std::optional<std::string>& showing);

 private:
  std::set<std::string, std::less<>> asked_;
};

}  // namespace quv
