// Calls to the bug board's "bug_report" tool: the input schema widened for the two image references the
// model can give, the call completed with this application's product, version and system, image references
// turned into the shrunk base64 images the board expects, and the routing sentences that keep bug reports
// off the dispatch service.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/prepared_image.h"
#include "engine/foundation/tool_context.h"
#include "engine/json/json_value.h"

namespace quv {

// What a report of this application names when the model leaves it out.
struct BugReportDefaults {
  std::string product;  // the board's upper-case product code
  std::string version;
  std::string os;  // the operating-system line of reports
  friend bool operator==(const BugReportDefaults&, const BugReportDefaults&) = default;
};

namespace bug_report_call {

inline constexpr std::string_view tool = "bug_report";
inline constexpr std::size_t imagesMax = 3;
inline constexpr std::string_view imagesNote =
    "Or {\"path\":\"<image file>\"} or {\"image\":\"[Image #N]\"} (attached image); quv converts and shrinks it.";

// Why a call was not sent; the text goes to the model as the tool's error.
struct Refused {
  std::string message;
  const std::string& describe() const { return message; }
  friend bool operator==(const Refused&, const Refused&) = default;
};

// The server's schema with "path" and "image" offered for each image and the note added to the images'
// description; any other shape comes back unchanged.
JSONValue schema(const JSONValue& inputSchema);
// The call with "product" set when missing, null or empty, and, for this product, "version" and "os" too.
JSONValue fill(const JSONValue& arguments, const BugReportDefaults& defaults);
// The number of an "[Image #N]" token: brackets, the word image (any case), "#" and spaces optional.
std::optional<std::int64_t> token(std::string_view text);
// An attached image named by its token, prepared for a report.
std::expected<PreparedImage, Refused> attached(std::string_view text, const ToolContext& context);
// The call with each image given by "path" or "image" replaced by {"mime_type", "data"}; at most three.
std::expected<JSONValue, Refused> convert(const JSONValue& arguments, const ToolContext& context);

}  // namespace bug_report_call

namespace bug_routing_note {

// The tool's description with the sentence that routes bug reports to "bug_report" of a bug board, or
// away from "dispatch_send" of the dispatch server; other tools' descriptions come back unchanged.
std::string description(std::string_view tool, std::string_view text, bool bugSpace, bool dispatch);

}  // namespace bug_routing_note

}  // namespace quv
