/*
 * Splits a body into lines, gathers the data lines of each event and parses them when a blank line
 * or the end of the body closes it. The search for an answer is separate: it walks the resulting
 * values, descending into arrays, and compares ids by value across strings and numbers. Inside, it
 * works with pointers into the list and copies only the match.
 */
#include "engine/mcp/json_rpc.h"

#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace quv::json_rpc {

namespace {

// Text that does not parse adds nothing, so one malformed event does not cost the others.
void decodeInto(std::string_view text, std::vector<JSONValue>& out) {
  if (auto value = JSONValue::parse(text)) out.push_back(std::move(*value));
}

// The data lines of the event being read: one line is kept as a view into the body, more are joined.
class PendingData {
 public:
  void add(std::string_view line) {
    if (count_ == 0) {
      first_ = line;
    } else {
      // The first line is copied only when a second arrives. Lines {"a": and 1} become one text
      // with a line feed between them, which JSON reads as white space.
      if (count_ == 1) joined_.assign(first_);
      joined_ += '\n';
      joined_ += line;
    }
    ++count_;
  }
  void flush(std::vector<JSONValue>& out) {
    if (count_ == 1) decodeInto(first_, out);
    if (count_ > 1) decodeInto(joined_, out);
    // Resetting the count is enough, since the next use assigns both first_ and joined_ afresh. A
    // flush with no lines, as after repeated blank lines, does nothing.
    count_ = 0;
  }

 private:
  std::size_t count_ = 0;
  std::string_view first_;
  std::string joined_;
};

// A number read from the whole text under C-locale rules: no leading blanks, nothing left over.
std::optional<double> wholeNumber(const std::string& text) {
  // strtod skips leading blanks, so " 7" would pass the end check below without this test.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  // Created once and kept for the process. A fixed locale keeps the point as decimal mark whatever
  // locale the process has set.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char* end = nullptr;
  double value = strtod_l(text.c_str(), &end, cLocale);
  // Refuses "7x", and text with an embedded zero byte, where reading stops early.
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

bool isAnswer(const JSONValue& message) {
  const JSONObject* object = message.asObject();
  // A server's own request can carry the same id as ours; its "method" tells it apart from an
  // answer.
  if (!object || object->contains("method") || !object->contains("id")) return false;
  return object->contains("result") || object->contains("error");
}

const JSONValue* findIn(const JSONValue& wanted, const JSONArray& messages) {
  for (const JSONValue& message : messages) {
    if (const JSONArray* batch = message.asArray()) {
      if (const JSONValue* found = findIn(wanted, *batch)) return found;
      continue;
    }
    if (isAnswer(message) && idsMatch(wanted, *message.find("id"))) return &message;
  }
  return nullptr;
}

}  // namespace

std::vector<JSONValue> events(std::string_view body) {
  std::vector<JSONValue> out;
  PendingData pending;
  std::size_t at = 0;
  for (;;) {
    std::size_t lineFeed = body.find('\n', at);
    bool last = lineFeed == std::string_view::npos;
    std::string_view line = body.substr(at, last ? std::string_view::npos : lineFeed - at);
    // The carriage return is dropped only before a line feed; on an unterminated last line it
    // stays part of the text.
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) {
      pending.flush(out);
    } else if (line.starts_with("data:")) {
      line.remove_prefix(5);
      // Only one space belongs to the field syntax; further ones are data.
      if (line.starts_with(' ')) line.remove_prefix(1);
      pending.add(line);
    }
    if (last) break;
    at = lineFeed + 1;
  }
  // Closes an event that the body ends without a blank line; otherwise nothing is pending and this
  // does nothing.
  pending.flush(out);
  return out;
}

bool idsMatch(const JSONValue& wanted, const JSONValue& given) {
  const std::string* wantedText = wanted.asString();
  const std::string* givenText = given.asString();
  const double* wantedNumber = wanted.asNumber();
  const double* givenNumber = given.asNumber();
  // Two strings must be identical, so "7" and "7.0" differ, while the number 7 matches either of
  // them through wholeNumber.
  if (wantedText && givenText) return wanted == given;
  if (wantedNumber && givenNumber) return *wantedNumber == *givenNumber;
  if (wantedText && givenNumber) {
    auto read = wholeNumber(*wantedText);
    return read && *read == *givenNumber;
  }
  if (wantedNumber && givenText) {
    auto read = wholeNumber(*givenText);
    return read && *read == *wantedNumber;
  }
  // Other types never match, not even null with null.
  return false;
}

std::optional<JSONValue> find(const std::optional<JSONValue>& id, const std::vector<JSONValue>& messages) {
  if (!id) return std::nullopt;
  const JSONValue* found = findIn(*id, messages);
  if (!found) return std::nullopt;
  return *found;
}

}  // namespace quv::json_rpc
