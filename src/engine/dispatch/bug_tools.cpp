/*
 * Turns a user's bug report into a checked draft, sends it over an MCP connection and reads
 * reports back. The path starts at find(), which gives a BugTools holding the connection or the
 * reason there is none; draft() then trims and checks the input, and report() sends what it is
 * given without checking it again. Answers from report() and mine() are decoded through
 * BugItem::read. Input problems come back as BugError, whose describe() builds the text shown,
 * while failed calls come back as DispatchError.
 */
#include "engine/dispatch/bug_tools.h"

#include <algorithm>
#include <utility>

#include "engine/base/base64.h"
#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/dispatch/bug_texts.h"
#include "engine/dispatch/dispatch_tools.h"
#include "engine/json/json_members.h"
#include "engine/mcp/mcp_manager.h"

namespace quv {

namespace {

// An unknown kind becomes "bug", so a BugItem built from an answer holds a kind that isKind
// accepts.
std::string knownKind(std::string kind) { return BugTools::isKind(kind) ? std::move(kind) : std::string("bug"); }

std::vector<BugTools::Choice> choices(const auto& table) {
  std::vector<BugTools::Choice> out;
  for (const bug_texts::Choice& c : table) out.push_back({std::string(c.value), std::string(c.label)});
  return out;
}

// The answer of "bug_mine": {"bugs": [...]}, the list absent or null when there are none.
struct MineAnswer {
  std::vector<BugItem> bugs;

  static std::expected<MineAnswer, DecodeError> read(const JSONValue& value) {
    const JSONObject* object = value.asObject();
    if (!object) return std::unexpected(DecodeError::wrongKind("", "an object"));
    MineAnswer answer;
    // A missing list is an empty answer, but a list of the wrong type is an error.
    const JSONValue* bugs = json_members::present(*object, "bugs");
    if (!bugs) return answer;
    const JSONArray* list = bugs->asArray();
    if (!list) return std::unexpected(DecodeError::wrongKind("bugs", "an array"));
    for (const JSONValue& element : *list) {
      auto item = BugItem::read(element);
      // One element that cannot be read fails the whole answer; no partial list is returned.
      if (!item) return std::unexpected(std::move(item.error()));
      answer.bugs.push_back(std::move(*item));
    }
    return answer;
  }
};

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Steps by whole scalars, not bytes: U+3145 is E3 85 85 in UTF-8, and a byte search for 0x85 would
// take it for a line break.
bool holdsLineBreak(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const text::ScalarAt s = text::scalarAt(text, at);
    if (isLineBreak(s.scalar)) return true;
    at += s.length;
  }
  return false;
}

// `number` and `text` are the payload that describe() puts between its text pieces; kinds without
// a payload leave them at their defaults.
BugError failed(BugError::Kind kind, std::int64_t number = 0, std::string text = {}) {
  return BugError{kind, number, std::move(text)};
}

}  // namespace

// Joins the fixed pieces around the payload: titleTooLong with number 212 gives "제목이 212자입니다.
// 200자까지입니다". The limits in those texts are written out, so a change to titleMax, bodyMax,
// imagesMax or imageMaxBytes needs the texts changed as well.
std::string BugError::describe() const {
  namespace t = bug_texts;
  const std::string n = std::to_string(number);
  switch (kind) {
    case Kind::titleTooLong:
      return std::string(t::titleTooLong) + n + std::string(t::titleTooLongEnd);
    case Kind::bodyTooLong:
      return std::string(t::bodyTooLong) + n + std::string(t::bodyTooLongEnd);
    case Kind::tooManyImages:
      return std::string(t::tooManyImages) + n + std::string(t::tooManyImagesEnd);
    case Kind::imageTooLarge:
      return n + std::string(t::imageTooLargeEnd);
    case Kind::badProduct:
      return std::string(t::badProduct) + text + std::string(t::badProductEnd);
    case Kind::badKind:
      return std::string(t::badKind);
    case Kind::noServer:
      return std::string(t::noServer);
    case Kind::noBuildServer:
      return std::string(t::noBuildServer);
    case Kind::connecting:
      return std::string(MCPManager::connectingText);
    case Kind::unreachable:
      return std::string(t::unreachable);
    case Kind::emptyTitle:
      return std::string(t::emptyTitle);
    case Kind::emptyBody:
      return std::string(t::emptyBody);
    case Kind::notAnImage:
      return std::string(t::notAnImage);
  }
  // Reached only by a value outside the cases above. With no default case, a compiler can warn
  // when a new kind is left out.
  return {};
}

BugItem::BugItem(std::string id, std::string kind, std::string product, std::string title, std::string status,
                 std::string note, std::int64_t imageCount, std::string createdAt, std::string updatedAt)
    : id(std::move(id)),
      kind(knownKind(std::move(kind))),
      product(std::move(product)),
      title(std::move(title)),
      status(std::move(status)),
      note(std::move(note)),
      imageCount(imageCount),
      createdAt(std::move(createdAt)),
      updatedAt(std::move(updatedAt)) {}

// Lenient about absent fields, strict about types: an absent text becomes empty and an absent
// count 0, while a field of the wrong type fails the item. An absent id therefore passes here, and
// report() checks for it.
std::expected<BugItem, DecodeError> BugItem::read(const JSONValue& value) {
  const JSONObject* object = value.asObject();
  if (!object) return std::unexpected(DecodeError::wrongKind("", "an object"));
  const json_members::Reader reader(*object);
  std::string texts[8];
  // The order matters: the constructor call below picks the texts by index, with the image count
  // between note (5) and created_at (6).
  static constexpr std::string_view keys[8] = {"id",   "kind",       "product",   "title",
                                               "status", "note", "created_at", "updated_at"};
  for (std::size_t i = 0; i < 8; ++i) {
    auto text = reader.optionalString(keys[i]);
    if (!text) return std::unexpected(std::move(text.error()));
    // Index 1 is the kind, the one text whose default is not empty.
    texts[i] = std::move(*text).value_or(i == 1 ? std::string("bug") : std::string());
  }
  auto count = reader.optionalInt("image_count");
  if (!count) return std::unexpected(std::move(count.error()));
  return BugItem(std::move(texts[0]), std::move(texts[1]), std::move(texts[2]), std::move(texts[3]),
                 std::move(texts[4]), std::move(texts[5]), count->value_or(0), std::move(texts[6]),
                 std::move(texts[7]));
}

// Uses the same keys as read(), so an item written here can be read back.
JSONValue BugItem::json() const {
  return JSONObject{{"id", id},       {"kind", kind}, {"product", product},     {"title", title},
                    {"status", status}, {"note", note}, {"image_count", imageCount}, {"created_at", createdAt},
                    {"updated_at", updatedAt}};
}

// Judges by the leading bytes, not by a declared type. Shorter input gives a shorter head, and the
// check for 12 bytes keeps substr(8, 4) from throwing on it. In WebP the four bytes between "RIFF"
// and "WEBP" hold a size and are not compared.
std::optional<std::string_view> BugImage::mimeTypeOf(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 12);
  if (head.starts_with("\x89PNG")) return "image/png";
  if (head.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (head.size() == 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

const std::vector<std::string>& BugTools::tools() {
  static const std::vector<std::string> names{std::string(reportTool), std::string(mineTool)};
  return names;
}

const std::vector<BugTools::Choice>& BugTools::kinds() {
  static const std::vector<Choice> table = choices(bug_texts::kinds);
  return table;
}

const std::vector<BugTools::Choice>& BugTools::products() {
  static const std::vector<Choice> table = choices(bug_texts::products);
  return table;
}

// The order decides the answer: a connection that exists wins even while the manager is still
// connecting, and noServer is left for when neither connecting nor unreachable applies.
std::expected<BugTools, BugError> BugTools::find(const MCPManager& manager) {
  if (auto connection = manager.bugsConnection()) return BugTools(std::move(connection));
  if (manager.isConnecting(false)) return std::unexpected(failed(BugError::Kind::connecting));
  if (manager.bugsUnreachable()) return std::unexpected(failed(BugError::Kind::unreachable));
  return std::unexpected(failed(BugError::Kind::noServer));
}

DispatchResult<std::vector<BugItem>> BugTools::mine(const MCPCallScope& scope) const {
  auto answer = DispatchTools::call<MineAnswer>(*connection_, mineTool, {{"limit", mineMax}}, scope);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return std::move(answer->bugs);
}

DispatchResult<BugItem> BugTools::report(const BugDraft& draft, const std::optional<std::string>& version,
                                         const std::optional<std::string>& os, const MCPCallScope& scope) const {
  JSONObject arguments{{"product", draft.product}, {"title", draft.title}, {"body", draft.body}};
  // The default kind is left out of the call, as are an empty version and os below.
  if (draft.kind != defaultKind) arguments["kind"] = draft.kind;
  // Cut by graphemes, so a user-visible character is never split.
  if (version && !version->empty()) arguments["version"] = std::string(text::graphemePrefix(*version, versionMax));
  if (os && !os->empty()) arguments["os"] = std::string(text::graphemePrefix(*os, versionMax));
  if (!draft.images.empty()) {
    JSONArray images;
    for (const BugImage& image : draft.images) {
      images.push_back(JSONObject{{"mime_type", image.mimeType}, {"data", base64::encode(image.data)}});
    }
    arguments["images"] = std::move(images);
  }
  auto item = DispatchTools::call<BugItem>(*connection_, reportTool, arguments, scope);
  // read() accepts an answer without an id, but a filed report must have one, so this counts as an
  // unexpected answer.
  if (item && item->id.empty()) return std::unexpected(DispatchError::unexpected(std::string(reportTool)));
  return item;
}

// Stops at the first problem, so the caller gets one error at a time, in the order kind, product,
// title, body, images. The draft holds the trimmed title and body, and the lengths are counted
// after trimming.
std::expected<BugDraft, BugError> BugTools::draft(std::string_view product, std::string_view kind,
                                                  std::string_view title, std::string_view body,
                                                  std::vector<BugImage> images) {
  using K = BugError::Kind;
  if (!isKind(kind)) return std::unexpected(failed(K::badKind, 0, std::string(kind)));
  if (std::ranges::none_of(bug_texts::products, [&](const bug_texts::Choice& c) { return c.value == product; })) {
    return std::unexpected(failed(K::badProduct, 0, std::string(product)));
  }
  const std::string_view cleanTitle = text::trim(title, text::TrimSet::whitespacesAndNewlines);
  // Trimming comes first, so a newline at the end of the title is harmless; one left inside gives
  // emptyTitle, whose text asks for a title on one line.
  if (cleanTitle.empty() || holdsLineBreak(cleanTitle)) return std::unexpected(failed(K::emptyTitle));
  // Counts graphemes, not bytes: a Hangul syllable of three UTF-8 bytes counts as one. A title of
  // exactly titleMax passes.
  if (const std::size_t n = text::graphemeCount(cleanTitle); n > titleMax) {
    return std::unexpected(failed(K::titleTooLong, static_cast<std::int64_t>(n)));
  }
  const std::string_view cleanBody = text::trim(body, text::TrimSet::whitespacesAndNewlines);
  if (cleanBody.empty()) return std::unexpected(failed(K::emptyBody));
  if (const std::size_t n = text::graphemeCount(cleanBody); n > bodyMax) {
    return std::unexpected(failed(K::bodyTooLong, static_cast<std::int64_t>(n)));
  }
  if (images.size() > imagesMax) {
    return std::unexpected(failed(K::tooManyImages, static_cast<std::int64_t>(images.size())));
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto found = BugImage::mimeTypeOf(images[i].data);
    // The declared type must match the bytes: a JPEG labelled image/png is refused, just like data
    // of an unknown format.
    if (!found || *found != images[i].mimeType) return std::unexpected(failed(K::notAnImage));
    // Measures the raw bytes; the base64 text that report() sends is about a third longer.
    if (images[i].data.size() > imageMaxBytes) {
      // Counted from 1 for the message: the image at index 1 is reported as "2번째".
      return std::unexpected(failed(K::imageTooLarge, static_cast<std::int64_t>(i + 1)));
    }
  }
  return BugDraft{std::string(kind), std::string(product), std::string(cleanTitle), std::string(cleanBody),
                  std::move(images)};
}

// Returns the labels of the matching rows in table order, each row at most once, and never the
// matched text. For example, "token = abcdef" gives only "키·토큰 값", whose pattern needs six
// characters after the sign.
std::vector<std::string> BugTools::secretHints(std::string_view text) {
  std::vector<std::string> hints;
  for (const bug_texts::SecretHint& row : bug_texts::secretHints) {
    auto pattern = Regex::compile(row.pattern, RegexOptions{.caseInsensitive = row.ignoreCase});
    // A pattern that does not compile, or a search that fails below, adds no hint and does not
    // stop the other rows.
    if (!pattern) continue;
    auto found = (*pattern)->matchesAnywhere(text);
    if (found && *found) hints.emplace_back(row.hint);
  }
  return hints;
}

// Relies on the order of bug_texts::kinds, with "bug" first and "improvement" second. Any other
// kind gets the "bug" label, in line with knownKind.
std::string BugTools::kindLabel(std::string_view kind) {
  return kind == "improvement" ? std::string(bug_texts::kinds[1].label) : std::string(bug_texts::kinds[0].label);
}

// The kinds are spelled out here as well as in bug_texts::kinds, so a new kind must be added in
// both and in kindLabel.
bool BugTools::isKind(std::string_view kind) { return kind == "bug" || kind == "improvement"; }

}  // namespace quv
