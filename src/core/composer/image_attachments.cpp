/*
 * Recognises image paths in pasted text and keeps the numbered images that marks in the composer
 * text stand for. A paste is peeled in steps: trimming, quotes, URL decoding, escaped blanks, then
 * the test for a rooted path with an image extension. Text and item list are tied together by the
 * mark string alone, so add, used and remove all build it through mark().
 */
#include "core/composer/image_attachments.h"

#include <algorithm>

#include "core/composer/composer_text.h"
#include "engine/base/text.h"
#include "engine/foundation/path_resolution.h"
#include "engine/tools/image_prep.h"

namespace quv {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a "file://" URL with an empty or "localhost" host, percent escapes decoded; nothing when the
// text is no such URL (a bad escape, another host, a query or fragment, or a path that decodes to NUL).
std::optional<std::string> fileURLPath(std::string_view url) {
  constexpr std::string_view scheme = "file://";
  std::string_view rest = url.substr(scheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  rest.remove_prefix(slash);
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must be there: in "/a%20" the sign is at 2 and 4 is below the size 5, while
    // "/a%2" is refused.
    if (i + 2 >= rest.size()) return std::nullopt;
    const int high = hexValue(rest[i + 1]);
    const int low = hexValue(rest[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Escapes decode to single bytes, so a multi-byte character is whole, and can be checked, only
  // once the loop is done.
  if (!text::isValidUTF8(path)) return std::nullopt;
  return path;
}

}  // namespace

std::string ImageAttachments::mark(std::int64_t number) { return "[Image #" + std::to_string(number) + "]"; }

std::string ImageAttachments::failed(std::string_view name, std::string_view reason) {
  return "이미지를 붙이지 못했습니다(" + std::string(name) + "): " + std::string(reason);
}

std::optional<std::string> ImageAttachments::pastedPath(std::string_view pasted) {
  return pastedPath(pasted, path_resolution::currentHome());
}

std::optional<std::string> ImageAttachments::pastedPath(std::string_view pasted, std::string_view home) {
  std::string s(text::trim(pasted, text::TrimSet::whitespacesAndNewlines));
  if (s.empty() || s.find('\n') != std::string::npos) return std::nullopt;
  // A lone quote is its own first and last character; the count keeps it from being taken for a
  // quoted pair.
  if (text::graphemeCount(s) > 1 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front()) {
    s = s.substr(1, s.size() - 2);
  }
  if (s.starts_with("file://")) {
    // A URL that is refused stays as it is and then fails the test for a leading "/" or "~" below.
    if (std::optional<std::string> path = fileURLPath(s)) s = std::move(*path);
  }
  s = composer_text::replacingAll(s, "\\ ", " ");
  if (!(s.starts_with('/') || s.starts_with('~')) || !image_prep::isImagePath(s)) return std::nullopt;
  if (s.starts_with('~')) return path_resolution::absolute(s, "/", home);
  return s;
}

std::string ImageAttachments::line(std::string_view format, bool fromTool) {
  return (fromTool ? "모델에 이미지를 보여 줌 (" : "이미지 첨부 (") + std::string(format) + ")";
}

std::string ImageAttachments::add(PreparedImage image, std::string name) {
  const std::int64_t number = next_++;
  items_.push_back(Item{number, std::move(name), std::move(image)});
  return mark(number);
}

std::vector<PreparedImage> ImageAttachments::used(std::string_view text) const {
  std::vector<PreparedImage> out;
  for (const Item& item : items_) {
    // The closing bracket is part of the search, so "[Image #1]" is not found inside "[Image
    // #12]".
    if (text.find(item.mark()) != std::string_view::npos) out.push_back(item.image);
  }
  return out;
}

std::string ImageAttachments::remove(std::int64_t number, std::string_view from) {
  std::erase_if(items_, [number](const Item& item) { return item.number == number; });
  const std::string text(from);
  const std::string bare = mark(number);
  // Marks with their blank go first: "a [Image #3] b" becomes "a b", where removing the bare mark
  // first would leave two blanks.
  return composer_text::replacingAll(composer_text::replacingAll(text, bare + " ", ""), bare, "");
}

void ImageAttachments::clear() {
  items_.clear();
  // Numbers start over here, so a mark left in the text from before would stand for a newly added
  // image.
  next_ = 1;
}

}  // namespace quv
