// The simdjson DOM under JSONValue::parse's rules, its view, and its conversion to JSONValue.
//
// Rules beyond plain JSON: every number becomes a double, including integers beyond the 64-bit range
// (held as the nearest double); a number beyond the double range is an error; an object that repeats a
// key keeps the last member; nesting deeper than JSONValue::kMaxDepth containers is an error.
#include "engine/json/json_dom.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace quv::json {

namespace {

namespace dom = simdjson::dom;

JSONParseError tooDeep() { return {"nesting deeper than " + std::to_string(JSONValue::kMaxDepth) + " levels", 0}; }

JSONParseError errorFrom(simdjson::error_code code) {
  switch (code) {
    case simdjson::DEPTH_ERROR:
      return tooDeep();
    case simdjson::NUMBER_ERROR:
      return {"invalid or out-of-range number", 0};
    case simdjson::EMPTY:
      return {"empty input", 0};
    case simdjson::UTF8_ERROR:
      return {"input is not valid UTF-8", 0};
    case simdjson::UNCLOSED_STRING:
      return {"unterminated string", 0};
    default:
      return {simdjson::error_message(code), 0};
  }
}

double numberOf(dom::element e) {
  switch (e.type()) {
    case dom::element_type::INT64:
      return static_cast<double>(int64_t(e));
    case dom::element_type::UINT64:
      return static_cast<double>(uint64_t(e));
    default:
      return double(e);
  }
}

struct Frame {
  bool isArray;
  dom::array::iterator arrayAt, arrayEnd;
  dom::object::iterator objectAt, objectEnd;
  JSONArray* array = nullptr;
  JSONObject* object = nullptr;
};

// Sets `target` from `e`; an array or object is left empty and its members are queued on `stack`.
void place(dom::element e, JSONValue& target, std::vector<Frame>& stack) {
  switch (e.type()) {
    case dom::element_type::ARRAY: {
      dom::array a = e.get_array().value_unsafe();
      target = JSONArray();
      JSONArray* out = target.asArray();
      out->reserve(a.size());
      stack.push_back({true, a.begin(), a.end(), {}, {}, out, nullptr});
      return;
    }
    case dom::element_type::OBJECT: {
      dom::object o = e.get_object().value_unsafe();
      target = JSONObject();
      stack.push_back({false, {}, {}, o.begin(), o.end(), nullptr, target.asObject()});
      return;
    }
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE:
      target = numberOf(e);
      return;
    case dom::element_type::STRING:
      target = std::string(e.get_string().value_unsafe());
      return;
    case dom::element_type::BOOL:
      target = e.get_bool().value_unsafe();
      return;
    case dom::element_type::NULL_VALUE:
      target = nullptr;
      return;
  }
}

bool isContainer(dom::element e) {
  return e.type() == dom::element_type::ARRAY || e.type() == dom::element_type::OBJECT;
}

// An object or array that holds no container (the common small record) is built without the work stack; false, with
// `result` untouched, for any other element.
bool convertFlat(dom::element root, JSONValue& result) {
  if (root.type() == dom::element_type::OBJECT) {
    const dom::object o = root.get_object().value_unsafe();
    for (dom::key_value_pair kv : o) {
      if (isContainer(kv.value)) return false;
    }
    JSONObject out;
    std::vector<Frame> none;  // never grown: scalars only
    for (dom::key_value_pair kv : o) {
      // As below: keys in order go straight to the end, and a repeated key replaces the earlier member.
      if (out.empty() || std::string_view(out.rbegin()->first) < kv.key) {
        place(kv.value, out.emplace_hint(out.end(), std::string(kv.key), JSONValue())->second, none);
      } else {
        place(kv.value, out[std::string(kv.key)], none);
      }
    }
    result = std::move(out);
    return true;
  }
  if (root.type() == dom::element_type::ARRAY) {
    const dom::array a = root.get_array().value_unsafe();
    for (dom::element e : a) {
      if (isContainer(e)) return false;
    }
    JSONArray out;
    out.reserve(a.size());
    std::vector<Frame> none;
    for (dom::element e : a) place(e, out.emplace_back(), none);
    result = std::move(out);
    return true;
  }
  return false;
}

// A scalar's canonical text; false for a container (and for a number JSON cannot carry).
bool appendScalar(std::string& out, dom::element e) {
  switch (e.type()) {
    case dom::element_type::STRING:
      appendJSONString(out, e.get_string().value_unsafe());
      return true;
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE:
      return appendJSONNumber(out, numberOf(e));
    case dom::element_type::BOOL:
      out += e.get_bool().value_unsafe() ? "true" : "false";
      return true;
    case dom::element_type::NULL_VALUE:
      out += "null";
      return true;
    default:
      return false;
  }
}

// The canonical text of a scalar, or of an array or object of scalars whose keys already stand in canonical order (no
// key repeated); false, with part of it appended, for any other element.
bool appendFlat(std::string& out, dom::element e) {
  if (e.type() == dom::element_type::OBJECT) {
    const dom::object o = e.get_object().value_unsafe();
    std::string_view previous;
    bool first = true;
    for (dom::key_value_pair kv : o) {
      if (isContainer(kv.value) || (!first && !(previous < kv.key))) return false;
      previous = kv.key;
      first = false;
    }
    out.push_back('{');
    first = true;
    for (dom::key_value_pair kv : o) {
      if (!first) out.push_back(',');
      first = false;
      appendJSONString(out, kv.key);
      out.push_back(':');
      if (!appendScalar(out, kv.value)) return false;
    }
    out.push_back('}');
    return true;
  }
  if (e.type() == dom::element_type::ARRAY) {
    const dom::array a = e.get_array().value_unsafe();
    out.push_back('[');
    bool first = true;
    for (dom::element element : a) {
      if (!first) out.push_back(',');
      first = false;
      if (!appendScalar(out, element)) return false;
    }
    out.push_back(']');
    return true;
  }
  return appendScalar(out, e);
}

// Whether two scalars have the same canonical text: equal strings, numbers, booleans, or both null.
bool sameScalar(dom::element a, dom::element b) {
  if (isContainer(a) || isContainer(b)) return false;
  switch (a.type()) {
    case dom::element_type::STRING:
      return b.type() == dom::element_type::STRING && a.get_string().value_unsafe() == b.get_string().value_unsafe();
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE:
      switch (b.type()) {
        case dom::element_type::INT64:
        case dom::element_type::UINT64:
        case dom::element_type::DOUBLE:
          return numberOf(a) == numberOf(b);
        default:
          return false;
      }
    case dom::element_type::BOOL:
      return b.type() == dom::element_type::BOOL && a.get_bool().value_unsafe() == b.get_bool().value_unsafe();
    default:
      return a.type() == b.type();
  }
}

// Whether two flat elements (as appendFlat writes them) are written alike, member for member; false for deeper ones.
bool sameFlat(dom::element a, dom::element b) {
  if (a.type() == dom::element_type::OBJECT && b.type() == dom::element_type::OBJECT) {
    const dom::object x = a.get_object().value_unsafe(), y = b.get_object().value_unsafe();
    auto i = x.begin(), j = y.begin();
    for (; i != x.end() && j != y.end(); ++i, ++j) {
      if (i.key() != j.key() || !sameScalar(i.value(), j.value())) return false;
    }
    return i == x.end() && j == y.end();
  }
  if (a.type() == dom::element_type::ARRAY && b.type() == dom::element_type::ARRAY) {
    const dom::array x = a.get_array().value_unsafe(), y = b.get_array().value_unsafe();
    auto i = x.begin(), j = y.begin();
    for (; i != x.end() && j != y.end(); ++i, ++j) {
      if (!sameScalar(*i, *j)) return false;
    }
    return i == x.end() && j == y.end();
  }
  return sameScalar(a, b);
}

// Converts with an explicit stack, so no depth can exhaust the call stack.
JSONValue convert(dom::element root) {
  JSONValue result;
  if (convertFlat(root, result)) return result;
  std::vector<Frame> stack;
  place(root, result, stack);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.isArray) {
      if (f.arrayAt == f.arrayEnd) {
        stack.pop_back();
        continue;
      }
      dom::element e = *f.arrayAt;
      ++f.arrayAt;
      JSONArray* out = f.array;
      out->emplace_back();
      place(e, out->back(), stack);  // may grow `stack`: `f` is not used after this
    } else {
      if (f.objectAt == f.objectEnd) {
        stack.pop_back();
        continue;
      }
      dom::key_value_pair kv = *f.objectAt;
      ++f.objectAt;
      JSONObject* out = f.object;
      // Keys written in order (as the canonical writer writes them) go straight to the end; a repeated
      // key replaces the earlier member.
      JSONValue* slot = nullptr;
      if (out->empty() || std::string_view(out->rbegin()->first) < kv.key) {
        slot = &out->emplace_hint(out->end(), std::string(kv.key), JSONValue())->second;
      } else {
        slot = &(*out)[std::string(kv.key)];
        *slot = JSONValue();
      }
      place(kv.value, *slot, stack);
    }
  }
  return result;
}

bool isDelimiter(char c) { return c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Rewrites integer literals that do not fit 64 bits as the nearest double in exponent form, which the
// DOM parser reads. Only complete integer tokens outside strings change, each into a literal of the
// same value, so a text that was invalid stays invalid. Nothing when no such literal exists or when
// one is beyond the double range.
std::optional<std::string> rewriteBigIntegers(std::string_view in) {
  std::string out;
  bool changed = false;
  bool inString = false;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) continue;
    // The whole number token, fraction and exponent included; only a plain integer is rewritten.
    const std::size_t start = i;
    std::size_t j = i;
    while (j < in.size() && std::string_view("0123456789.eE+-").find(in[j]) != std::string_view::npos) ++j;
    i = j - 1;
    const std::string_view token = in.substr(start, j - start);
    const std::string_view digits = token.substr(token.front() == '-' ? 1 : 0);
    const bool plainInteger = digits.size() >= 19 && digits.front() != '0' &&
                              digits.find_first_not_of("0123456789") == std::string_view::npos &&
                              (j == in.size() || isDelimiter(in[j]));
    if (!plainInteger) continue;
    std::int64_t asSigned;
    std::uint64_t asUnsigned;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (std::from_chars(first, last, asSigned).ec == std::errc() ||
        (c != '-' && std::from_chars(first, last, asUnsigned).ec == std::errc())) {
      continue;
    }
    double d;
    auto r = std::from_chars(first, last, d);
    if (r.ec != std::errc() || !std::isfinite(d)) return std::nullopt;
    char buf[40];
    auto w = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    out.append(in.data() + copied, start - copied);
    out.append(buf, w.ptr);
    copied = j;
    changed = true;
  }
  if (!changed) return std::nullopt;
  out.append(in.data() + copied, in.size() - copied);
  return out;
}

// Whether no container in the document lies deeper than `limit` containers.
bool depthAtMost(dom::element root, std::size_t limit) {
  struct Open {
    dom::array::iterator arrayAt, arrayEnd;
    dom::object::iterator objectAt, objectEnd;
    bool isArray;
  };
  std::vector<Open> stack;
  auto open = [&](dom::element e) {
    if (e.type() == dom::element_type::ARRAY) {
      dom::array a = e.get_array().value_unsafe();
      stack.push_back({a.begin(), a.end(), {}, {}, true});
    } else if (e.type() == dom::element_type::OBJECT) {
      dom::object o = e.get_object().value_unsafe();
      stack.push_back({{}, {}, o.begin(), o.end(), false});
    }
    return stack.size() <= limit;
  };
  if (!open(root)) return false;
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.isArray ? top.arrayAt == top.arrayEnd : top.objectAt == top.objectEnd) {
      stack.pop_back();
      continue;
    }
    dom::element next = top.isArray ? *top.arrayAt++ : (*top.objectAt++).value;
    if (!open(next)) return false;
  }
  return true;
}

// simdjson counts a scalar inside the innermost container as one more level: a parser limited to the
// container depth refuses only documents at or past the limit, and those are parsed again with one
// level of room and their container depth counted.
std::unique_ptr<dom::parser> newParser(std::size_t capacity, std::size_t depth) {
  auto p = std::make_unique<dom::parser>();
  if (p->allocate(std::max<std::size_t>(capacity, 4096), depth) != simdjson::SUCCESS) return nullptr;
  return p;
}

}  // namespace

std::optional<double> DOMView::number() const {
  switch (type()) {
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE:
      return numberOf(element_);
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> DOMView::wholeNumber() const {
  // Up to 2^53 an integer is exactly a double, so checkedInt would give it back unchanged.
  constexpr std::int64_t exact = std::int64_t{1} << 53;
  if (type() == dom::element_type::INT64) {
    const std::int64_t n = element_.get_int64().value_unsafe();
    if (n >= -exact && n <= exact) return n;
  }
  const auto d = number();
  return d ? checkedInt(*d) : std::nullopt;
}

std::optional<DOMView> DOMView::member(std::string_view key) const {
  if (!isObject()) return std::nullopt;
  std::optional<DOMView> found;
  const dom::object object = element_.get_object().value_unsafe();
  for (dom::key_value_pair member : object) {
    if (member.key == key) found.emplace(member.value);
  }
  return found;
}

std::size_t DOMView::size() const { return isArray() ? element_.get_array().value_unsafe().size() : 0; }

JSONValue DOMView::value() const { return convert(element_); }

bool DOMView::sameFlat(const DOMView& other) const { return json::sameFlat(element_, other.element_); }

bool DOMView::appendJSON(std::string& out) const {
  const std::size_t start = out.size();
  if (appendFlat(out, element_)) return true;
  out.resize(start);
  return value().appendJSON(out);
}

DOMParser::DOMParser(std::size_t capacity) : parser_(newParser(capacity, JSONValue::kMaxDepth)) {}
DOMParser::~DOMParser() = default;

simdjson::error_code DOMParser::parseInto(dom::parser& parser, std::string_view text, bool padded,
                                          dom::element& root) {
  simdjson::error_code err = parser.parse(text.data(), text.size(), !padded).get(root);
  if (err == simdjson::NUMBER_ERROR) {
    if (std::optional<std::string> rewritten = rewriteBigIntegers(text)) {
      rewritten_ = std::move(*rewritten);
      err = parser.parse(rewritten_.data(), rewritten_.size()).get(root);
    }
  }
  return err;
}

std::expected<DOMView, JSONParseError> DOMParser::parse(std::string_view utf8, std::size_t readableAfter) {
  if (!parser_) return std::unexpected(JSONParseError{"out of memory", 0});
  const bool padded = readableAfter >= simdjson::SIMDJSON_PADDING;
  dom::element root;
  simdjson::error_code err = parseInto(*parser_, utf8, padded, root);
  if (err == simdjson::DEPTH_ERROR) {
    if (!deep_) deep_ = newParser(utf8.size(), JSONValue::kMaxDepth + 1);
    if (!deep_) return std::unexpected(JSONParseError{"out of memory", 0});
    err = parseInto(*deep_, utf8, padded, root);
    if (err == simdjson::SUCCESS && !depthAtMost(root, JSONValue::kMaxDepth)) return std::unexpected(tooDeep());
  }
  if (err != simdjson::SUCCESS) return std::unexpected(errorFrom(err));
  return DOMView(root);
}

}  // namespace quv::json
