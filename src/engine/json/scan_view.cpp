#include "engine/json/scan_view.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "engine/json/plain_json_scan.h"

namespace quv::json {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::size_t ScanDocument::noteValues(std::string_view text, const plain_json_scan::SpecialMarks* marks,
                                     Value* values) {
  const std::size_t size = text.size();
  std::size_t at = 0;
  // The byte at `at`, or NUL past the end (which no well-formed text holds outside a string either).
  const auto peek = [&] { return at < size ? text[at] : '\0'; };
  // The next byte past any blanks; most places have none, and the byte is looked at first.
  const auto next = [&] {
    if (at < size && static_cast<unsigned char>(text[at]) > ' ') return text[at];
    while (at < size && isBlank(text[at])) ++at;
    return peek();
  };
  std::size_t count = 0;
  const auto close = [&](std::size_t index) {
    values[index].end = static_cast<std::uint32_t>(at);
    values[index].after = static_cast<std::uint32_t>(count);
  };
  std::uint32_t open[ScanDocument::kMaxDepth + 1];  // the values of the open containers
  bool inObject[ScanDocument::kMaxDepth + 1];
  int depth = 0;
  std::uint32_t keyAt = 0, keyLength = 0;
  enum class Step { value, key, after } step = Step::value;
  if (next() != '{') return 0;
  for (;;) {
    switch (step) {
      case Step::value: {
        // At the first byte of a value.
        const std::size_t index = count++;
        const char c = peek();
        values[index] = {static_cast<std::uint32_t>(at), 0, 0, keyAt, keyLength, false, c};
        if (c == '"') {
          bool escaped = false;
          const std::size_t end = plain_json_scan::markedStringEnd(marks, text, at + 1, escaped);
          if (end == std::string_view::npos) return 0;
          at = end + 1;
          values[index].escaped = escaped;
          close(index);
          step = Step::after;
        } else if (c == '{' || c == '[') {
          if (depth == ScanDocument::kMaxDepth) return 0;
          open[depth] = static_cast<std::uint32_t>(index);
          inObject[depth++] = c == '{';
          ++at;
          const char first = next();
          if (first == (c == '{' ? '}' : ']')) {
            ++at;
            close(open[--depth]);
            step = Step::after;
          } else if (c == '{') {
            step = Step::key;
          } else {
            keyAt = keyLength = 0;
          }
        } else {
          std::string_view rest = text.substr(at);
          const bool read = c == 't'   ? plain_json_scan::take(rest, "true")
                            : c == 'f' ? plain_json_scan::take(rest, "false")
                            : c == 'n' ? plain_json_scan::take(rest, "null")
                                       : plain_json_scan::takeNumber(rest);
          if (!read) return 0;
          at = size - rest.size();
          close(index);
          step = Step::after;
        }
        break;
      }
      case Step::key: {
        // Before a member's key: a plain string of ASCII, then its colon.
        if (next() != '"') return 0;
        keyAt = static_cast<std::uint32_t>(at + 1);
        bool wide = false, quote = false;
        const std::size_t keyEnd = plain_json_scan::nextMarkedSpecial(marks, size, keyAt, wide, quote);
        if (!quote || wide) return 0;
        keyLength = static_cast<std::uint32_t>(keyEnd - keyAt);
        at = keyEnd + 1;
        if (next() != ':') return 0;
        ++at;
        next();
        step = Step::value;
        break;
      }
      case Step::after: {
        // After a value: the end of the text, or what comes after an element or member.
        if (depth == 0) return next() == '\0' && at == size ? count : 0;
        const char c = next();
        ++at;
        if (c == ',') {
          if (inObject[depth - 1]) {
            step = Step::key;
          } else {
            keyAt = keyLength = 0;
            next();
            step = Step::value;
          }
        } else if (c == (inObject[depth - 1] ? '}' : ']')) {
          close(open[--depth]);
        } else {
          return 0;
        }
        break;
      }
    }
  }
}

void ScanView::unescapeInto(std::string& out) const {
  const auto& value = document_->values_[index_];
  plain_json_scan::unescapeInto(document_->text_.substr(value.at + 1, value.end - value.at - 2), out);
}

std::string_view ScanView::unescaped() const {
  std::string& decoded = document_->scratch();
  unescapeInto(decoded);
  return decoded;
}

std::optional<double> ScanView::number() const {
  const char c = front();
  if (c != '-' && (c < '0' || c > '9')) return std::nullopt;
  const std::string_view token = text();
  if (token.find('.') != std::string_view::npos) {
    double d = 0;
    std::from_chars(token.data(), token.data() + token.size(), d);
    return d;
  }
  // A whole number of eighteen digits at most, which the parser holds as a 64-bit integer ("-0" as 0).
  std::int64_t n = 0;
  std::from_chars(token.data(), token.data() + token.size(), n);
  return static_cast<double>(n);
}

std::optional<ScanView> ScanView::member(std::string_view name) const {
  std::optional<ScanView> found;
  if (!isObject()) return found;
  eachChild([&](std::uint32_t child) {
    if (key(child) == name) found.emplace(*document_, child);
    return true;
  });
  return found;
}

std::size_t ScanView::size() const {
  if (!isArray()) return 0;
  std::size_t n = 0;
  eachChild([&](std::uint32_t) { return ++n, true; });
  return n;
}

JSONValue ScanView::value() const {
  auto parsed = JSONValue::parse(text());
  return parsed ? std::move(*parsed) : JSONValue();
}

std::string_view ScanView::text() const {
  const auto& value = document_->values_[index_];
  return document_->text_.substr(value.at, value.end - value.at);
}

std::string& ScanDocument::scratch() const {
  if (scratchUsed_ == scratch_.size()) scratch_.emplace_back();
  std::string& s = scratch_[scratchUsed_++];
  s.clear();
  return s;
}

std::optional<ScanView> ScanDocument::read(std::string_view text) {
  text_ = text;
  scratchUsed_ = 0;
  // Offsets are kept in 32 bits.
  if (text.size() >= UINT32_MAX) return std::nullopt;
  // Each value is noted at a place of its own, the end of the text included (where a value that is missing
  // is noted before the text is refused).
  const std::size_t most = text.size() + 1;
  if (values_.size() < most) values_.resize(std::max(most, 2 * values_.size()));
  const std::size_t words = (text.size() + 63) / 64;
  if (marks_.size() < words) marks_.resize(std::max(words, 2 * marks_.size()));
  plain_json_scan::markSpecials(text, marks_.data());
  if (noteValues(text, marks_.data(), values_.data()) == 0) return std::nullopt;
  return ScanView(*this, 0);
}

}  // namespace quv::json
