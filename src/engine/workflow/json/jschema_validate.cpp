// Checking an instance against a compiled schema: every finding is collected, then sorted by path. The
// branches of "anyOf", "oneOf", "not" and "if" are tried in scratch runs that build no path and no message
// and stop at their first finding, since only whether there is one decides.
#include <algorithm>
#include <cmath>

#include "engine/workflow/json/fresh_stack.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jschema_messages.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow {
namespace {

using Keyword = JSchema::Keyword;
using Node = JSchema::Node;
using Part = JSchemaFinding::Part;
namespace M = JSchemaMessages;

// One run's state, passed by reference down the recursion, so a `failed` set deep in the tree is
// seen by the callers above. `findings` and `path` are both set or both null. With both null,
// `failed` is the only result of the run.
struct Walk {
  std::vector<JSchemaFinding>* findings;  // nullptr in a scratch run
  std::vector<Part>* path;                // nullptr in a scratch run
  const RegexLimits* limits;
  std::size_t depth = 0;  // of schema nodes, for runAtDepth
  bool failed = false;

  // Stays false in a collecting run even after a finding, so its loops go on to gather the rest.
  // The loops below test it after each step to leave a scratch run early.
  bool scratchDone() const { return findings == nullptr && failed; }
};

// `message` is a callable and runs only when findings are kept, so a scratch run pays for no text.
// The path is copied into the finding, because walkChild pops its parts again afterwards.
template <typename Message>
void report(Walk& walk, std::string_view keyword, Message&& message) {
  walk.failed = true;
  if (walk.findings) walk.findings->push_back({*walk.path, std::string(keyword), message()});
}

template <typename Message>
void report(Walk& walk, Keyword keyword, Message&& message) {
  report(walk, JSchema::keywordName(keyword), std::forward<Message>(message));
}

// The messages are made out of line, so that the frames of the recursive walk stay small.
[[gnu::noinline]] std::string typeMessage(const JV& v, const Node& node) {
  // Several allowed types are joined into one name: "string" and "null" become string|null.
  std::string names;
  for (std::size_t i = 0; i < node.types.size(); ++i) {
    if (i > 0) names.push_back('|');
    names += node.types[i];
  }
  return JSONV::repr(v) + std::string(M::typeIs) + names + std::string(M::notA);
}

[[gnu::noinline]] std::string enumMessage(const JV& v, const Node& node) {
  return JSONV::repr(v) + std::string(M::enumIs) + JSONV::repr(JV(node.enumValues)) + std::string(M::notA);
}

// The expected value comes first here and the actual one in the parentheses, the reverse of
// enumMessage. `constValue` must be set, which checkLeaf tests before it reports.
[[gnu::noinline]] std::string constMessage(const JV& v, const Node& node) {
  return JSONV::repr(*node.constValue) + std::string(M::constMust) + JSONV::repr(v) + ")";
}

[[gnu::noinline]] std::string requiredMessage(const std::string& name) {
  return std::string(M::requiredMissing) + JSONV::strRepr(name) + std::string(M::requiredAbsent);
}

// Taken by value so that it can be sorted here, which makes the text independent of the member
// order in the instance. The views point into the object's keys, so the object must outlive the
// call.
[[gnu::noinline]] std::string additionalMessage(std::vector<std::string_view> names) {
  std::sort(names.begin(), names.end());
  std::string text(M::notAllowed);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += JSONV::strRepr(names[i]);
  }
  return text;
}

// With limit 2, count 1 and `atLeastItems` the text is "항목이 2개 이상이어야 한다 (1개)".
[[gnu::noinline]] std::string countMessage(int limit, std::size_t count, std::string_view bound) {
  return std::string(M::itemsAre) + std::to_string(limit) + std::string(bound) + std::to_string(count) +
         std::string(M::itemsClose);
}

[[gnu::noinline]] std::string valueMessage(const JV& v, std::string_view middle, const std::string& limit,
                                           std::string_view end) {
  return JSONV::repr(v) + std::string(middle) + limit + std::string(end);
}

// `matched` is 0 or at least 2 here, since a count of 1 is no finding. For 3 the text is "oneOf의
// 스키마 3개에 맞는다 (하나여야 한다)".
[[gnu::noinline]] std::string oneOfMessage(std::size_t matched) {
  if (matched == 0) return std::string(M::oneOfNone);
  return std::string(M::oneOfMany) + std::to_string(matched) + std::string(M::oneOfManyEnd);
}

void walkNode(const Node& node, const JV& v, Walk& walk);

// Whether `v` meets `node`, without findings.
[[gnu::noinline]] bool passes(const Node& node, const JV& v, const Walk& outer) {
  // The depth carries on from the outer walk, because the nested run uses the same call stack and
  // runAtDepth must be given the true nesting. The outer `failed` stays untouched: the caller
  // decides what a failed branch means.
  Walk scratch{nullptr, nullptr, outer.limits, outer.depth};
  walkNode(node, v, scratch);
  return !scratch.failed;
}

// `v` against `node` one level down, at `part` when the walk keeps paths.
template <typename MakePart>
void walkChild(const Node& node, const JV& v, Walk& walk, MakePart&& part) {
  // `part` is called only when paths are kept, so scratch runs copy no member names. The push and
  // the pop must stay paired, or later findings would carry a wrong path.
  if (walk.path) walk.path->push_back(part());
  walkNode(node, v, walk);
  if (walk.path) walk.path->pop_back();
}

// Goes through the schema's properties, not the instance's members. A property that the instance
// lacks is passed over here, as its absence concerns only "required".
[[gnu::noinline]] void walkProperties(const Node& node, const JObject& object, Walk& walk) {
  for (const auto& [name, sub] : node.props) {
    if (const JV* member = object[name]) {
      walkChild(*sub, *member, walk, [&] { return Part::key(name); });
      if (walk.scratchDone()) return;
    }
  }
}

// Gives one finding at the object's own path that names all the extra members together, rather
// than one finding for each.
[[gnu::noinline]] void refuseExtra(const Node& node, const JObject& object, Walk& walk) {
  std::vector<std::string_view> extra;
  for (const JMember& member : object.members()) {
    if (!node.propNames.contains(member.key)) extra.push_back(member.key);
  }
  if (!extra.empty()) report(walk, Keyword::additionalProperties, [&] { return additionalMessage(std::move(extra)); });
}

// `boolean` is empty for a schema that is an object, and then equals neither true nor false, so
// control reaches the loop. There each member not named in `propNames` is checked against the
// schema under its own path.
[[gnu::noinline]] void walkAdditional(const Node& node, const JObject& object, Walk& walk) {
  const Node& additional = *node.additional;
  if (additional.boolean == true) return;
  if (additional.boolean == false) return refuseExtra(node, object, walk);
  for (const JMember& member : object.members()) {
    if (node.propNames.contains(member.key)) continue;
    walkChild(additional, member.value, walk, [&] { return Part::key(member.key); });
    if (walk.scratchDone()) return;
  }
}

// The keywords without subschemas.
[[gnu::noinline]] void checkLeaf(Keyword keyword, const Node& node, const JV& v, Walk& walk) {
  // At most one of these four pointers is non-null, and a keyword made for another type passes in
  // silence: "minLength" finds nothing wrong with a number. A schema that wants a string must say
  // so with "type".
  const JObject* object = v.object();
  const JArray* array = v.array();
  const std::string* string = v.string();
  const JNumber* number = v.number();
  switch (keyword) {
    case Keyword::type:
      if (std::none_of(node.types.begin(), node.types.end(), [&](const auto& t) { return JSchema::isType(v, t); })) {
        report(walk, keyword, [&] { return typeMessage(v, node); });
      }
      break;
    case Keyword::enumeration:
      if (!JSchema::enumHas(node.enumValues, v)) report(walk, keyword, [&] { return enumMessage(v, node); });
      break;
    case Keyword::constant:
      if (node.constValue && !JSONV::schemaEqual(v, *node.constValue)) {
        report(walk, keyword, [&] { return constMessage(v, node); });
      }
      break;
    case Keyword::required:
      if (!object) break;
      // Each missing name gets its own finding at the object's path, in the order of the schema's
      // list. A scratch run leaves after the first.
      for (const auto& name : node.required) {
        if (!object->has(name)) report(walk, keyword, [&] { return requiredMessage(name); });
        if (walk.scratchDone()) break;
      }
      break;
    case Keyword::minItems:
      // The cast relies on a limit of zero or more, since a negative one would wrap to a huge
      // size.
      if (array && array->size() < static_cast<std::size_t>(node.minItems)) {
        report(walk, keyword, [&] { return countMessage(node.minItems, array->size(), M::atLeastItems); });
      }
      break;
    case Keyword::maxItems:
      if (array && array->size() > static_cast<std::size_t>(node.maxItems)) {
        report(walk, keyword, [&] { return countMessage(node.maxItems, array->size(), M::atMostItems); });
      }
      break;
    case Keyword::uniqueItems:
      if (node.uniqueItems && array && !JSchema::unique(*array)) {
        report(walk, keyword, [&] { return JSONV::repr(v) + std::string(M::sameItems); });
      }
      break;
    case Keyword::minLength:
      // size() would count bytes, while the limit and its message are about characters.
      if (string && JSONV::len(*string) < static_cast<std::size_t>(node.minLength)) {
        report(walk, keyword,
               [&] { return valueMessage(v, M::isWord, std::to_string(node.minLength), M::atLeastChars); });
      }
      break;
    case Keyword::maxLength:
      if (string && JSONV::len(*string) > static_cast<std::size_t>(node.maxLength)) {
        report(walk, keyword,
               [&] { return valueMessage(v, M::isWord, std::to_string(node.maxLength), M::atMostChars); });
      }
      break;
    case Keyword::pattern:
      if (string && node.pattern) {
        // A run that reaches the time limit (or fails otherwise) counts as no match.
        auto found = node.pattern->matchesAnywhere(*string, *walk.limits);
        // `found` must be tested before it is dereferenced, as a run that failed holds no answer.
        if (!found || !*found) {
          report(walk, keyword, [&] {
            return valueMessage(v, M::patternSubject, JSONV::strRepr(node.patternSource), M::patternMismatch);
          });
        }
      }
      break;
    case Keyword::minimum:
      if (number && node.minimum) {
        auto order = JNumber::compare(*number, *node.minimum);
        // `order` may be empty, and a pair that could not be compared gives no finding. The bound
        // itself is allowed: with a minimum of 5, the value 5 compares as 0 and passes.
        if (order && *order < 0) {
          report(walk, keyword, [&] { return valueMessage(v, M::isWord, JSONV::repr(JV(*node.minimum)), M::atLeast); });
        }
      }
      break;
    case Keyword::maximum:
      if (number && node.maximum) {
        auto order = JNumber::compare(*number, *node.maximum);
        if (order && *order > 0) {
          report(walk, keyword, [&] { return valueMessage(v, M::isWord, JSONV::repr(JV(*node.maximum)), M::atMost); });
        }
      }
      break;
    default: break;
  }
}

[[gnu::noinline]] void reportText(Walk& walk, Keyword keyword, std::string_view text) {
  report(walk, keyword, [&] { return std::string(text); });
}

[[gnu::noinline]] void reportOneOf(Walk& walk, std::size_t matched) {
  report(walk, Keyword::oneOf, [&] { return oneOfMessage(matched); });
}

// The keywords with subschemas, which recurse: kept lean, since a schema may nest thousands deep.
[[gnu::noinline]] void walkKeyword(Keyword keyword, const Node& node, const JV& v, Walk& walk) {
  // Keywords not listed here fall through to checkLeaf, so a new keyword with subschemas needs a
  // case in this switch.
  switch (keyword) {
    case Keyword::properties:
      if (const JObject* object = v.object()) walkProperties(node, *object, walk);
      break;
    case Keyword::additionalProperties:
      if (const JObject* object = v.object(); object && node.additional) walkAdditional(node, *object, walk);
      break;
    case Keyword::items: {
      const JArray* array = v.array();
      if (!array || !node.items) break;
      for (std::size_t i = 0; i < array->size() && !walk.scratchDone(); ++i) {
        walkChild(*node.items, (*array)[i], walk, [&] { return Part::index(i); });
      }
      break;
    }
    case Keyword::allOf:
      // The branches run in the same walk, so their findings appear under their own keywords and
      // "allOf" itself reports nothing.
      for (const auto& sub : node.allOf) {
        walkNode(*sub, v, walk);
        if (walk.scratchDone()) break;
      }
      break;
    case Keyword::anyOf:
      // Stops at the first branch that passes. When none does, a single finding stands for the
      // keyword and the reasons of the separate branches are not kept.
      if (std::none_of(node.anyOf.begin(), node.anyOf.end(),
                       [&](const auto& sub) { return passes(*sub, v, walk); })) {
        reportText(walk, keyword, M::anyOfNone);
      }
      break;
    case Keyword::oneOf: {
      std::size_t matched = 0;
      // Tries each branch without stopping at the second match, because the message states the
      // full count.
      for (const auto& sub : node.oneOf) matched += passes(*sub, v, walk) ? 1 : 0;
      if (matched != 1) reportOneOf(walk, matched);
      break;
    }
    case Keyword::notKeyword:
      if (node.notNode && passes(*node.notNode, v, walk)) {
        reportText(walk, keyword, M::notMatched);
      }
      break;
    case Keyword::ifKeyword:
      if (!node.ifNode) break;
      // A failed "if" is no finding, it only selects the branch. The chosen branch runs in the
      // caller's walk, so its findings are kept.
      if (passes(*node.ifNode, v, walk)) {
        if (node.thenNode) walkNode(*node.thenNode, v, walk);
      } else if (node.elseNode) {
        walkNode(*node.elseNode, v, walk);
      }
      break;
    // Handled under "if" above, so without an "if" they have no effect.
    case Keyword::thenKeyword:
    case Keyword::elseKeyword: break;
    default: checkLeaf(keyword, node, v, walk);
  }
}

[[gnu::noinline]] void reportFalse(Walk& walk) {
  report(walk, "false", [] { return std::string(M::falseSchema); });
}

// Findings arise in the order of `node.order`, and the stable sort in JSchema::validate keeps that
// order among findings with the same path.
void walkKeywords(const Node& node, const JV& v, Walk& walk) {
  for (Keyword keyword : node.order) {
    walkKeyword(keyword, node, v, walk);
    if (walk.scratchDone()) return;
  }
}

void walkNode(const Node& node, const JV& v, Walk& walk) {
  // A boolean schema is settled here without touching the depth: true accepts any value, false
  // reports.
  if (node.boolean) {
    if (!*node.boolean) reportFalse(walk);
    return;
  }
  // The count goes up before the call and down after it, so sibling nodes start from the same
  // depth.
  ++walk.depth;
  runAtDepth(walk.depth, [&] { walkKeywords(node, v, walk); });
  --walk.depth;
}

// Booleans, exact numbers (beyond the double range as infinity of the sign), bytes, null; containers by
// JSONV::schemaEqual of their members.
bool sameItem(const JV& a, const JV& b) {
  // Comparing kinds first keeps true and 1 apart as items of the list. Inside containers
  // JSONV::schemaEqual decides.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JV::Kind::boolean: return *a.boolean() == *b.boolean();
    // A comparison without a result is not equal to 0, so such numbers count as different.
    case JV::Kind::number: return JNumber::compare(*a.number(), *b.number()) == 0;
    case JV::Kind::string: return *a.string() == *b.string();
    case JV::Kind::null: return true;
    case JV::Kind::array: {
      const JArray& x = *a.array();
      const JArray& y = *b.array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!JSONV::schemaEqual(x[i], y[i])) return false;
      }
      return true;
    }
    case JV::Kind::object: {
      const JObject& x = *a.object();
      const JObject& y = *b.object();
      // With equal counts, finding each member of `x` in `y` is enough, and the order of the
      // members does not matter.
      if (x.count() != y.count()) return false;
      for (const JMember& member : x.members()) {
        const JV* other = y[member.key];
        if (!other || !JSONV::schemaEqual(member.value, *other)) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

std::string JSchemaFinding::pathString() const {
  if (path.empty()) return "$";
  std::string text;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) text.push_back('/');
    text += path[i].isKey() ? path[i].name() : std::to_string(path[i].position());
  }
  return text;
}

// Appends to `findings` without clearing or sorting them. `path` is taken as the prefix of the
// instance's position and is back to its old content on return.
void JSchema::Node::validate(const JV& instance, std::vector<JSchemaFinding::Part>& path,
                             std::vector<JSchemaFinding>& findings, const RegexLimits& limits) const {
  Walk walk{&findings, &path, &limits};
  walkNode(*this, instance, walk);
}

std::vector<JSchemaFinding> JSchema::validate(const JV& instance, const RegexLimits& limits) const {
  std::vector<JSchemaFinding> findings;
  std::vector<JSchemaFinding::Part> path;
  root_->validate(instance, path, findings, limits);
  // The walk yields findings in schema order, so they are sorted by their place in the instance.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const JSchemaFinding& a, const JSchemaFinding& b) { return lessPath(a.path, b.path); });
  return findings;
}

bool JSchema::isValid(const JV& instance, const RegexLimits& limits) const {
  // The temporary walk only supplies the limits and a starting depth of 0. The check ends at the
  // first violation.
  return passes(*root_, instance, Walk{nullptr, nullptr, &limits});
}

// Orders indexes by number, so items/2 comes before items/10, which a comparison of the joined
// text would reverse. At the same level an index precedes a key, keys compare by their bytes, and
// a path precedes those that extend it.
bool JSchema::lessPath(const std::vector<JSchemaFinding::Part>& a, const std::vector<JSchemaFinding::Part>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const Part& x = a[i];
    const Part& y = b[i];
    if (x.isKey() != y.isKey()) return !x.isKey();
    if (x.isKey()) {
      if (x.name() != y.name()) return x.name() < y.name();
    } else if (x.position() != y.position()) {
      return x.position() < y.position();
    }
  }
  return a.size() < b.size();
}

bool JSchema::isType(const JV& v, std::string_view name) {
  if (name == "null") return v.isNull();
  if (name == "boolean") return v.boolean() != nullptr;
  if (name == "object") return v.object() != nullptr;
  if (name == "array") return v.array() != nullptr;
  if (name == "number") return v.number() != nullptr;
  if (name == "string") return v.string() != nullptr;
  // A number written with a fraction still counts when its value is whole: 2.0 equals its floor
  // and passes, 2.5 does not. Infinity also equals its floor, hence the isfinite test.
  if (name == "integer") {
    const JNumber* number = v.number();
    if (!number) return false;
    if (number->isInt()) return true;
    const double x = number->floatValue();
    return std::isfinite(x) && x == std::floor(x);
  }
  // An unknown type name matches no value.
  return false;
}

bool JSchema::enumHas(const std::vector<JV>& values, const JV& v) {
  static const JV zero = JV::number("0");
  static const JV one = JV::number("1");
  // Values that compare equal to 0 or 1 need an extra test, because a boolean may compare equal to
  // a number. Here both sides must be boolean or both not, so true is not accepted for a listed 1.
  if (compareValues(v, zero) == 0 || compareValues(v, one) == 0) {
    const bool isBoolean = v.boolean() != nullptr;
    return std::any_of(values.begin(), values.end(), [&](const JV& value) {
      return (value.boolean() != nullptr) == isBoolean && compareValues(v, value) == 0;
    });
  }
  return JSONV::contains(values, v);
}

// Compares each pair once, so an empty or one-item array is unique at once. The cost grows with
// the square of the length: 1000 distinct items take 499500 comparisons.
bool JSchema::unique(const JArray& elements) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    for (std::size_t j = i + 1; j < elements.size(); ++j) {
      if (sameItem(elements[i], elements[j])) return false;
    }
  }
  return true;
}

}  // namespace quv::workflow
