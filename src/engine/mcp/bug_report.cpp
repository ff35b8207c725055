/*
 * Rewrites the JSON around one tool: its schema before the model sees it, its arguments before
 * they are sent, and its description. Every function takes its input by const reference or view
 * and returns a new value, so nothing is shared between calls except a regex compiled once. The
 * image path runs from convert through imageOf, which picks the source of one element, to attached
 * and token for references to conversation images. Failures come back as text that names the
 * element and its cause, and they stop the whole call.
 */
#include "engine/mcp/bug_report.h"

#include <charconv>

#include "engine/base/base64.h"
#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/foundation/generic_text.h"
#include "engine/tools/image_prep.h"

namespace quv {

namespace bug_report_call {

namespace {

// Ends the refusals built in convert, telling the model that the images without a fault were not
// delivered either.
constexpr std::string_view nothingSent = " \u2014 nothing was sent";

// Missing, null or "".
bool isUnset(const JSONObject& object, std::string_view key) {
  // A value of another type, such as a number or an object, counts as set, so fill leaves it as
  // the model gave it.
  auto it = object.find(key);
  if (it == object.end() || it->second.isNull()) return true;
  const std::string* text = it->second.asString();
  return text && text->empty();
}

// The pointer aims into the object's own string, so it holds only while that object lives
// unchanged. A missing key, a value that is not a string and "" all give nullptr.
const std::string* nonEmptyString(const JSONObject& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end()) return nullptr;
  const std::string* text = it->second.asString();
  return text && !text->empty() ? text : nullptr;
}

// Reduces the preparation error to its message, the error type that imageOf shares between its two
// sources.
std::expected<PreparedImage, std::string> prepared(image_prep::Result result) {
  if (!result) return std::unexpected(result.error().message);
  return std::move(*result);
}

// The element's image prepared for the board; nothing when the element is left as it is.
std::optional<std::expected<PreparedImage, std::string>> imageOf(const JSONValue& element, const ToolContext& context) {
  // The outer optional tells whether there is anything to replace, the inner expected whether the
  // replacement worked. An element that is not an object is passed on as it is.
  const JSONObject* object = element.asObject();
  if (!object) return std::nullopt;
  // Any "data" other than null wins over "path" and "image", even an empty string, so an element
  // already in the board's form is never converted.
  if (auto data = object->find("data"); data != object->end() && !data->second.isNull()) return std::nullopt;
  // "path" is tried before "image". When both are given and the path fails, the error is returned
  // and the image is not tried.
  if (const std::string* path = nonEmptyString(*object, "path")) {
    return prepared(image_prep::prepareBug(*path, context));
  }
  if (const std::string* image = nonEmptyString(*object, "image")) {
    auto result = attached(*image, context);
    if (!result) return std::unexpected(result.error().message);
    return std::move(*result);
  }
  return std::nullopt;
}

}  // namespace

// Walks down root, properties, images and items first, and returns the input at the first level
// that lacks the expected object. The levels are then copied and put back from the inside out,
// because the input is const and each copy must be complete before its parent takes it.
JSONValue schema(const JSONValue& inputSchema) {
  const JSONObject* root = inputSchema.asObject();
  const JSONValue* properties = root ? inputSchema.find("properties") : nullptr;
  const JSONValue* images = properties && properties->isObject() ? properties->find("images") : nullptr;
  const JSONValue* items = images && images->isObject() ? images->find("items") : nullptr;
  if (!items || !items->isObject()) return inputSchema;

  JSONObject newItems = *items->asObject();
  if (auto itemProperties = newItems.find("properties");
      itemProperties != newItems.end() && itemProperties->second.isObject()) {
    // Existing "path" or "image" members are overwritten. The other members stay, so inline data
    // remains a valid form.
    JSONObject members = *itemProperties->second.asObject();
    members.insert_or_assign("path", JSONObject{{"type", "string"}});
    members.insert_or_assign("image", JSONObject{{"type", "string"}});
    itemProperties->second = std::move(members);
    // A "required" list naming the inline fields would make an element such as {"path":"a.png"}
    // invalid, so it goes, but only when the two new members were added.
    newItems.erase("required");
  }
  JSONObject newImages = *images->asObject();
  // A description that is not a string is treated as absent and replaced by the note alone.
  const std::string* before = images->find("description") ? images->find("description")->asString() : nullptr;
  newImages.insert_or_assign(
      "description", before && !before->empty() ? *before + " " + std::string(imagesNote) : std::string(imagesNote));
  newImages.insert_or_assign("items", std::move(newItems));
  JSONObject newProperties = *properties->asObject();
  newProperties.insert_or_assign("images", std::move(newImages));
  JSONObject newRoot = *root;
  newRoot.insert_or_assign("properties", std::move(newProperties));
  return newRoot;
}

JSONValue fill(const JSONValue& arguments, const BugReportDefaults& defaults) {
  const JSONObject* given = arguments.asObject();
  if (!given) return arguments;
  JSONObject out = *given;
  if (isUnset(out, "product")) out.insert_or_assign("product", defaults.product);
  // The key exists here, because isUnset is true for a missing one and the line above then inserts
  // it. The value may still be of a type other than string, hence the null check.
  const std::string* product = out.find("product")->second.asString();
  // Version and system describe this application only, so a report on another product must not
  // receive them. The comparison is exact, including case.
  if (!product || *product != defaults.product) return out;
  if (isUnset(out, "version") && !defaults.version.empty()) out.insert_or_assign("version", defaults.version);
  if (isUnset(out, "os") && !defaults.os.empty()) out.insert_or_assign("os", defaults.os);
  return out;
}

std::optional<std::int64_t> token(std::string_view text) {
  // Compiled at the first call and kept. The anchors make the whole trimmed text count: "[Image
  // #2]", "image 2", "#2" and "2" all give 2, while "see image 2" gives nothing.
  static const auto pattern =
      Regex::compile(R"(^\[?\s*(?:image\s*)?#?\s*(\d+)\s*\]?$)", RegexOptions{.caseInsensitive = true});
  if (!pattern) return std::nullopt;
  const std::string_view trimmed = text::trim(text, text::TrimSet::whitespacesAndNewlines);
  auto match = (*pattern)->search(trimmed);
  if (!match || !*match || (*match)->groups.size() < 2 || !(*match)->groups[1]) return std::nullopt;
  const auto [begin, end] = *(*match)->groups[1];
  // \d also takes digits of other scripts, which read as no number.
  std::int64_t number = 0;
  // The group is a begin and end offset into the trimmed text, not into the argument, so the
  // pointers must be built from the trimmed view.
  const char* first = trimmed.data() + begin;
  const char* last = trimmed.data() + end;
  const auto [stop, error] = std::from_chars(first, last, number);
  // A number too large for 64 bits sets the error, and digits that from_chars cannot read leave it
  // short of the end. Both give nothing instead of a wrong image number.
  if (error != std::errc() || stop != last) return std::nullopt;
  return number;
}

std::expected<PreparedImage, Refused> attached(std::string_view text, const ToolContext& context) {
  const auto number = token(text);
  if (!number) return std::unexpected(Refused{"image " + generic_text::quoted(text) + ": not an [Image #N] token"});
  // Built from the parsed number, so later messages use one spelling: "image 2" is reported as
  // [Image #2].
  const std::string label = "[Image #" + std::to_string(*number) + "]";
  const auto image = context.attachedImage(*number);
  if (!image) return std::unexpected(Refused{"no image " + label + " was attached in this conversation"});
  const auto bytes = base64::decode(image->data);
  if (!bytes) return std::unexpected(Refused{"image " + label + " (" + image->mediaType + "): not base64"});
  auto result = image_prep::prepareBug(*bytes);
  if (!result) return std::unexpected(Refused{"image " + label + ": " + result.error().message});
  return std::move(*result);
}

std::expected<JSONValue, Refused> convert(const JSONValue& arguments, const ToolContext& context) {
  const JSONObject* given = arguments.asObject();
  const JSONValue* images = given ? arguments.find("images") : nullptr;
  if (!images || !images->isArray()) return arguments;
  const JSONArray& elements = *images->asArray();
  // Checked before the loop, so a call with too many images costs no file reading or shrinking.
  // The message spells out its 3 and has to change together with imagesMax.
  if (elements.size() > imagesMax) {
    return std::unexpected(
        Refused{"bug_report: at most 3 images, got " + std::to_string(elements.size()) + std::string(nothingSent)});
  }
  JSONArray out;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    auto image = imageOf(elements[i], context);
    // This tests the optional: no replacement, so the element is copied at its own position. The
    // test of *image further down is for a failed preparation.
    if (!image) {
      out.push_back(elements[i]);
      continue;
    }
    if (!*image) {
      // The index counts from zero, so a bad second image is reported as images[1]. Replacements
      // made so far are dropped with the local array.
      return std::unexpected(
          Refused{"bug_report: images[" + std::to_string(i) + "]: " + image->error() + std::string(nothingSent)});
    }
    // The new object holds these two members only; anything else the element carried is not
    // copied.
    out.push_back(JSONObject{{"mime_type", (*image)->mediaType}, {"data", (*image)->data}});
  }
  JSONObject rewritten = *given;
  rewritten.insert_or_assign("images", std::move(out));
  return rewritten;
}

}  // namespace bug_report_call

namespace bug_routing_note {

namespace {

// Both notes begin with a space, which separates them from the description they follow.
constexpr std::string_view bugReportNote =
    " Use this tool, and only this one, for every bug, error or quality report. Never send a bug report with "
    "dispatch_send.";
constexpr std::string_view dispatchSendNote =
    " Only for handing work to another session. Never use it for a bug, error or quality report: use bug_report "
    "for that. If bug_report is not available, do not send the report any other way: tell the user to use the "
    "app's bug report window.";

}  // namespace

std::string description(std::string_view tool, std::string_view text, bool bugSpace, bool dispatch) {
  // Each note depends on the tool's name and on its own flag, so a tool of the same name from
  // another server keeps its text, trailing spaces included.
  std::string_view note;
  if (tool == bug_report_call::tool && bugSpace) {
    note = bugReportNote;
  } else if (tool == "dispatch_send" && dispatch) {
    note = dispatchSendNote;
  } else {
    return std::string(text);
  }
  while (text.ends_with(' ')) text.remove_suffix(1);
  // With the trailing spaces cut and the note's leading one added, "Report a bug.  " continues as
  // "Report a bug. Use this tool".
  return std::string(text) + std::string(note);
}

}  // namespace bug_routing_note

}  // namespace quv
