// Compiling a schema value into its node tree, member by member in key order; the first failure ends it.
#include <cmath>
#include <utility>

#include "engine/base/go_quote.h"
#include "engine/workflow/json/fresh_stack.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow {
namespace {

using Keyword = JSchema::Keyword;
using Level = JSchema::Level;

// Annotation rows hold Keyword::type as a mere filler, so level has to be checked before keyword
// is used; assertionRow hands out assertion rows only.
struct KeywordRow {
  std::string_view name;
  Level level;
  Keyword keyword;  // assertions only
};

// The keyword table in the order of its definition: the annotations, then the assertions.
constexpr KeywordRow kKeywordRows[] = {
    {"$schema", Level::annotation, Keyword::type},
    {"$id", Level::annotation, Keyword::type},
    {"$comment", Level::annotation, Keyword::type},
    {"title", Level::annotation, Keyword::type},
    {"description", Level::annotation, Keyword::type},
    {"default", Level::annotation, Keyword::type},
    {"examples", Level::annotation, Keyword::type},
    {"deprecated", Level::annotation, Keyword::type},
    {"readOnly", Level::annotation, Keyword::type},
    {"writeOnly", Level::annotation, Keyword::type},
    {"format", Level::annotation, Keyword::type},
    {"type", Level::assertion, Keyword::type},
    {"enum", Level::assertion, Keyword::enumeration},
    {"const", Level::assertion, Keyword::constant},
    {"required", Level::assertion, Keyword::required},
    {"properties", Level::assertion, Keyword::properties},
    {"additionalProperties", Level::assertion, Keyword::additionalProperties},
    {"items", Level::assertion, Keyword::items},
    {"minItems", Level::assertion, Keyword::minItems},
    {"maxItems", Level::assertion, Keyword::maxItems},
    {"uniqueItems", Level::assertion, Keyword::uniqueItems},
    {"minLength", Level::assertion, Keyword::minLength},
    {"maxLength", Level::assertion, Keyword::maxLength},
    {"pattern", Level::assertion, Keyword::pattern},
    {"minimum", Level::assertion, Keyword::minimum},
    {"maximum", Level::assertion, Keyword::maximum},
    {"allOf", Level::assertion, Keyword::allOf},
    {"anyOf", Level::assertion, Keyword::anyOf},
    {"oneOf", Level::assertion, Keyword::oneOf},
    {"not", Level::assertion, Keyword::notKeyword},
    {"if", Level::assertion, Keyword::ifKeyword},
    {"then", Level::assertion, Keyword::thenKeyword},
    {"else", Level::assertion, Keyword::elseKeyword},
};
// Number of rows before the first assertion. keywordName adds a Keyword's value to it, so an
// annotation row added or removed above must change this count too, and the assertion rows must
// keep the order of the enum.
constexpr std::size_t kAnnotations = 11;

// The values point into the constant table, which lives as long as the program. The map is built
// on the first call and never freed, so it stays usable during shutdown as well.
const std::unordered_map<std::string, const KeywordRow*>& rowsByName() {
  static const auto* table = [] {
    auto* map = new std::unordered_map<std::string, const KeywordRow*>;
    for (const auto& row : kKeywordRows) map->emplace(std::string(row.name), &row);
    return map;
  }();
  return *table;
}

// RFC 6901: "~" as "~0" first, then "/" as "~1".
std::string escapeSegment(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (char c : segment) {
    // Working one character at a time keeps the "~" of a fresh "~1" from being escaped again:
    // "a/b~c" becomes "a~1b~0c".
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Places the failure at the keyword's member, not at the schema that holds it: pointer
// "/properties/a" with "minItems" gives "#/properties/a/minItems". The unsupported errors below
// name the holding schema instead.
[[gnu::noinline]] std::unexpected<JSchemaError> bad(const std::string& pointer, std::string_view keyword,
                                                    std::string detail) {
  return std::unexpected(JSchemaError::invalid("#" + pointer + "/" + escapeSegment(keyword), std::move(detail)));
}

// Whether "$schema" names the 2020-12 dialect, with at most one trailing "#".
bool isDraft(const JV& value) {
  const std::string* text = value.string();
  // A value that is no string turns into an empty text, which cannot equal the dialect and so is
  // refused like a foreign one.
  std::string_view id = text ? std::string_view(*text) : std::string_view();
  if (id.ends_with('#')) id.remove_suffix(1);
  return id == JSchema::draft;
}

// The subschema-valued keywords that are not lists.
JSchema::NodePtr JSchema::Node::*singleSlot(Keyword keyword) {
  // Gives the Node member to fill as a pointer to member, or null for other keywords. The null is
  // what lets subschemas try one kind of slot after another.
  switch (keyword) {
    case Keyword::additionalProperties: return &JSchema::Node::additional;
    case Keyword::items: return &JSchema::Node::items;
    case Keyword::notKeyword: return &JSchema::Node::notNode;
    case Keyword::ifKeyword: return &JSchema::Node::ifNode;
    case Keyword::thenKeyword: return &JSchema::Node::thenNode;
    case Keyword::elseKeyword: return &JSchema::Node::elseNode;
    default: return nullptr;
  }
}

std::vector<JSchema::NodePtr> JSchema::Node::*listSlot(Keyword keyword) {
  switch (keyword) {
    case Keyword::allOf: return &JSchema::Node::allOf;
    case Keyword::anyOf: return &JSchema::Node::anyOf;
    case Keyword::oneOf: return &JSchema::Node::oneOf;
    default: return nullptr;
  }
}

// The four limits share one slot lookup, so compileLeaf can parse them all through intValue before
// its switch.
int JSchema::Node::*intSlot(Keyword keyword) {
  switch (keyword) {
    case Keyword::minItems: return &JSchema::Node::minItems;
    case Keyword::maxItems: return &JSchema::Node::maxItems;
    case Keyword::minLength: return &JSchema::Node::minLength;
    case Keyword::maxLength: return &JSchema::Node::maxLength;
    default: return nullptr;
  }
}

// All names are collected before the first is checked, so ["foo", 1] is reported for its shape and
// not for the unknown "foo". An empty array passes and leaves types empty.
std::expected<void, JSchemaError> compileType(const JV& value, const std::string& pointer, JSchema::Node& node) {
  if (const std::string* one = value.string()) {
    node.types.push_back(*one);
  } else if (const JArray* list = value.array()) {
    for (const JV& element : *list) {
      if (!element.string()) return bad(pointer, "type", "type must be a type name or an array of them");
      node.types.push_back(*element.string());
    }
  } else {
    return bad(pointer, "type", "type must be a type name or an array of them");
  }
  for (const auto& name : node.types) {
    if (!JSchema::typeNames().contains(name)) return bad(pointer, "type", "unknown type " + JSchema::goQuote(name));
  }
  return {};
}

// The pattern is first translated and then compiled. A value that is no string makes the schema
// invalid, while a pattern that fails either step counts as an unsupported keyword. The node keeps
// the text as written, not the translated one.
std::expected<void, JSchemaError> compilePattern(const JV& value, const std::string& pointer, JSchema::Node& node) {
  const std::string* source = value.string();
  if (!source) return bad(pointer, "pattern", "pattern must be a string");
  auto translated = JSchema::translatePattern(*source);
  if (!translated) return std::unexpected(JSchemaError::unsupported("pattern", "#" + pointer, translated.error().message));
  auto compiled = Regex::compile(*translated);
  if (!compiled) {
    return std::unexpected(JSchemaError::unsupported(
        "pattern", "#" + pointer, "pattern " + JSchema::goQuote(*source) + ": " + compiled.error().describe()));
  }
  node.pattern = std::move(*compiled);
  node.patternSource = *source;
  return {};
}

// An assertion member without subschemas.
[[gnu::noinline]] std::expected<void, JSchemaError> compileLeaf(Keyword keyword, std::string_view name,
                                                                const JV& value, const std::string& pointer,
                                                                JSchema::Node& node) {
  if (auto slot = intSlot(keyword)) {
    auto number = JSchema::intValue(value, pointer, name);
    // The error already carries its place and wording from intValue, so it is passed on unchanged.
    if (!number) return std::unexpected(std::move(number.error()));
    node.*slot = *number;
    return {};
  }
  switch (keyword) {
    case Keyword::type: return compileType(value, pointer, node);
    case Keyword::enumeration:
      if (!value.array()) return bad(pointer, name, "enum must be an array");
      node.enumValues = *value.array();
      return {};
    case Keyword::constant: node.constValue = value; return {};
    case Keyword::required:
      if (!value.array()) return bad(pointer, name, "required must be an array of strings");
      for (const JV& element : *value.array()) {
        if (!element.string()) return bad(pointer, name, "required must be an array of strings");
        // On a later bad element the names added so far stay in the node, which does no harm since
        // the caller drops the node with the failure.
        node.required.push_back(*element.string());
      }
      return {};
    case Keyword::minimum:
    case Keyword::maximum: {
      // Both bounds share this case, so the message takes its keyword from name.
      if (!value.number()) return bad(pointer, name, std::string(name) + " must be a number");
      (keyword == Keyword::minimum ? node.minimum : node.maximum) = *value.number();
      return {};
    }
    case Keyword::uniqueItems:
      if (!value.boolean()) return bad(pointer, name, "uniqueItems must be a boolean");
      node.uniqueItems = *value.boolean();
      return {};
    case Keyword::pattern: return compilePattern(value, pointer, node);
    // Keywords with subschemas do not get here from Compiler, because subschemas handles them
    // before it calls leaf.
    default: return {};
  }
}

[[gnu::noinline]] std::unexpected<JSchemaError> notASchema(const std::string& pointer) {
  return std::unexpected(JSchemaError::invalid("#" + pointer, "a schema must be an object or a boolean"));
}

[[gnu::noinline]] std::unexpected<JSchemaError> unknownKey(const std::string& key, const std::string& pointer) {
  return std::unexpected(JSchemaError::unsupported(key, "#" + pointer));
}

[[gnu::noinline]] std::unexpected<JSchemaError> nonEmptyList(const std::string& pointer, std::string_view keyword) {
  return bad(pointer, keyword, std::string(keyword) + " must be a non-empty array of schemas");
}

[[gnu::noinline]] std::unexpected<JSchemaError> otherDialect(const JV& value, const std::string& pointer) {
  return std::unexpected(JSchemaError::unsupported(
      "$schema", "#" + pointer, "only " + std::string(JSchema::draft) + " is supported, not " + JSONV::repr(value)));
}

// Walks the schema with one pointer text that grows and shrinks with the depth and keeps the first failure
// aside, so that a deep schema costs neither a copy of the pointer per level nor large stack frames.
class Compiler {
 public:
  // The text may start below the root; places in errors then continue from that pointer.
  explicit Compiler(std::string pointer) : pointer_(std::move(pointer)) {}

  std::expected<JSchema::NodePtr, JSchemaError> compile(const JV& schema) {
    auto root = node(schema);
    // A null root means that error_ is set, since every path that returns null keeps a failure
    // first. A new such path must do the same, or this reads an empty optional. After a failure
    // pointer_ is not wound back, so one Compiler serves one call.
    if (!root) return std::unexpected(std::move(*error_));
    return root;
  }

  std::expected<std::vector<JSchema::NodePtr>, JSchemaError> compileList(const JV& value, std::string_view keyword) {
    std::vector<JSchema::NodePtr> nodes;
    if (!list(value, keyword, nodes)) return std::unexpected(std::move(*error_));
    return nodes;
  }

 private:
  // Nothing once a failure is kept. The functions that recurse are kept apart and out of line, so that
  // each level's frames stay small.
  JSchema::NodePtr node(const JV& schema) {
    std::unique_ptr<JSchema::Node> node = newNode();
    // A boolean schema is complete at once: its keyword order stays empty and there are no
    // property names to gather.
    if (const bool* b = schema.boolean()) {
      node->boolean = *b;
      return node;
    }
    const JObject* object = schema.object();
    if (!object) return fail(notASchema(pointer_));
    for (const JMember& member : object->members()) {
      const KeywordRow* row = assertionRow(member);
      if (!row) {
        // A null row has two meanings, and only error_ tells them apart: a kept failure ends the
        // walk, while an annotation is skipped.
        if (error_) return nullptr;
        continue;
      }
      if (!subschemas(row->keyword, row->name, member.value, *node)) return nullptr;
      // The keyword is recorded only once its value has compiled, in the schema's key order.
      node->order.push_back(row->keyword);
    }
    finish(*node);
    return node;
  }

  // The row of an assertion member; nothing for an annotation, and nothing with the failure kept for an
  // unknown key or another dialect.
  [[gnu::noinline]] const KeywordRow* assertionRow(const JMember& member) {
    const auto& rows = rowsByName();
    auto found = rows.find(member.key);
    if (found == rows.end()) return fail(unknownKey(member.key, pointer_));
    const KeywordRow& row = *found->second;
    if (row.level == Level::assertion) return &row;
    // The result of fail is not needed here, as the shared return below gives null either way and
    // the caller looks at error_.
    if (row.name == "$schema" && !isDraft(member.value)) fail(otherDialect(member.value, pointer_));
    return nullptr;
  }

  [[gnu::noinline]] static std::unique_ptr<JSchema::Node> newNode() { return std::make_unique<JSchema::Node>(); }

  [[gnu::noinline]] static void finish(JSchema::Node& node) {
    // Fills the name set from props after all members are read, so it does not matter where
    // "properties" stands in the schema.
    for (const auto& [name, sub] : node.props) node.propNames.insert(name);
  }

  // The null it returns converts to both a NodePtr and a row pointer, so callers can keep the
  // failure and leave in one statement. Functions that return bool write "fail(...), false"
  // instead.
  [[gnu::noinline]] std::nullptr_t fail(std::unexpected<JSchemaError> error) {
    error_ = std::move(error.error());
    return nullptr;
  }

  [[gnu::noinline]] bool list(const JV& value, std::string_view keyword, std::vector<JSchema::NodePtr>& nodes) {
    const JArray* elements = value.array();
    // A missing array and an empty one get the same error, raised before enter so that the keyword
    // is not in the pointer twice.
    if (!elements || elements->empty()) return fail(nonEmptyList(pointer_, keyword)), false;
    nodes.reserve(elements->size());
    // The keyword is entered once for the whole list and each child adds its index, so the second
    // schema of a root "allOf" is compiled at "/allOf/1".
    const std::size_t mark = enter(keyword);
    for (std::size_t i = 0; i < elements->size(); ++i) {
      if (!element((*elements)[i], i, nodes)) return false;
    }
    pointer_.resize(mark);
    return true;
  }

  [[gnu::noinline]] bool element(const JV& schema, std::size_t i, std::vector<JSchema::NodePtr>& nodes) {
    // A failed child leaves a null entry at the end of the list. It is never seen outside, because
    // the false result makes every caller give up the list.
    nodes.push_back(child(schema, std::to_string(i)));
    return nodes.back() != nullptr;
  }

  // Appends "/" and the escaped segment; gives the length to go back to.
  [[gnu::noinline]] std::size_t enter(std::string_view segment) {
    const std::size_t mark = pointer_.size();
    pointer_.push_back('/');
    pointer_ += escapeSegment(segment);
    return mark;
  }

  // Compiles one subschema a level down, and is the one place where depth_ changes. The root is at
  // depth 0, so depths 1 to 255 stay on the caller's stack and depth 256 starts a new thread. The
  // lambda may capture by reference because runAtDepth returns only after the work is done, so the
  // members are not used by two threads at once.
  JSchema::NodePtr child(const JV& schema, std::string_view segment) {
    const std::size_t mark = enter(segment);
    JSchema::NodePtr sub;
    ++depth_;
    runAtDepth(depth_, [&] { sub = node(schema); });
    --depth_;
    // After a failure the longer text may stay: the error holds its own copy of the place, and no
    // further schema is compiled.
    if (sub) pointer_.resize(mark);
    return sub;
  }

  // Tries the single slots, then the lists, then "properties"; what remains has no subschemas and
  // goes to leaf. False means that a failure is kept in error_.
  [[gnu::noinline]] bool subschemas(Keyword keyword, std::string_view name, const JV& value, JSchema::Node& node) {
    if (auto slot = singleSlot(keyword)) {
      node.*slot = child(value, name);
      return node.*slot != nullptr;
    }
    if (auto slot = listSlot(keyword)) return list(value, name, node.*slot);
    if (keyword == Keyword::properties) return properties(value, node);
    return leaf(keyword, name, value, node);
  }

  [[gnu::noinline]] bool properties(const JV& value, JSchema::Node& node) {
    if (!value.object()) return fail(bad(pointer_, "properties", "properties must be an object")), false;
    const std::size_t mark = enter("properties");
    for (const JMember& member : value.object()->members()) {
      // The key becomes a pointer segment and is escaped on the way: a property "a/b" of the root
      // is compiled at "/properties/a~1b".
      auto sub = child(member.value, member.key);
      if (!sub) return false;
      // The name is stored as written, without the escaping used in the pointer.
      node.props.emplace_back(member.key, std::move(sub));
    }
    pointer_.resize(mark);
    return true;
  }

  // Turns the expected result of compileLeaf into the convention of this class, a bool with the
  // error kept aside.
  [[gnu::noinline]] bool leaf(Keyword keyword, std::string_view name, const JV& value, JSchema::Node& node) {
    auto done = compileLeaf(keyword, name, value, pointer_, node);
    if (!done) error_ = std::move(done.error());
    return done.has_value();
  }

  // Place of the schema being compiled, without the leading "#", which is added when an error is
  // made. Each successful step puts it back to the length it had before.
  std::string pointer_;
  // Levels below the schema this Compiler was started on; it does not count segments of the
  // starting pointer.
  std::size_t depth_ = 0;
  std::optional<JSchemaError> error_;
};

}  // namespace

// An invalid schema reads as "invalid schema at #/minItems: ..."; an unsupported keyword is
// quoted, and its detail is left off when empty, as for an unknown key.
std::string JSchemaError::description() const {
  if (kind == Kind::invalid) return "invalid schema at " + path + ": " + detail;
  std::string text = "unsupported schema keyword " + JSchema::goQuote(keyword) + " at " + path;
  if (!detail.empty()) text += ": " + detail;
  return text;
}

std::string_view JSchema::keywordName(Keyword keyword) {
  // minItems has the enum value 7, so its name is in row 11 + 7 = 18.
  return kKeywordRows[kAnnotations + static_cast<std::size_t>(keyword)].name;
}

const std::unordered_map<std::string, JSchema::Level>& JSchema::keywords() {
  static const auto* table = [] {
    auto* map = new std::unordered_map<std::string, Level>;
    for (const auto& row : kKeywordRows) map->emplace(std::string(row.name), row.level);
    return map;
  }();
  return *table;
}

const std::unordered_set<std::string>& JSchema::typeNames() {
  static const auto* names =
      new std::unordered_set<std::string>{"null", "boolean", "object", "array", "number", "string", "integer"};
  return *names;
}

std::string JSchema::goQuote(std::string_view text) { return text::goQuote(text); }

std::expected<JSchema, JSchemaError> JSchema::make(const JV& schema) {
  auto root = compile(schema, "");
  if (!root) return std::unexpected(std::move(root.error()));
  // The constructor moves the sole owner into a shared pointer to a constant node, so copies of a
  // JSchema share one tree.
  return JSchema(std::move(*root));
}

std::expected<JSchema::NodePtr, JSchemaError> JSchema::compile(const JV& schema, const std::string& pointer) {
  // Each call gets a Compiler of its own, so no pointer, depth or error is carried from one call
  // to the next.
  return Compiler(pointer).compile(schema);
}

std::expected<std::vector<JSchema::NodePtr>, JSchemaError> JSchema::compileList(const JV& value,
                                                                                 const std::string& pointer,
                                                                                 std::string_view keyword) {
  return Compiler(pointer).compileList(value, keyword);
}

std::expected<int, JSchemaError> JSchema::intValue(const JV& value, const std::string& pointer,
                                                   std::string_view keyword) {
  const JNumber* number = value.number();
  // The parser's literals have no white space; a wrapped text with some is refused, as is a fraction.
  if (number && !number->literal.empty() && number->literal.front() != ' ' && number->literal.front() != '\t' &&
      number->literal.front() != '\n' && number->literal.front() != '\r') {
    const double x = number->floatValue();
    // The range is checked before the cast because converting a double that does not fit in an int
    // is undefined. A NaN fails the first comparison. 3.0 equals its floor and gives 3, 3.5 does
    // not and is refused, and -0.0 passes x >= 0 and gives 0.
    if (x >= 0 && x < 2147483648.0 && x == std::floor(x)) return static_cast<int>(x);
  }
  return bad(pointer, keyword, std::string(keyword) + " must be a non-negative integer");
}

}  // namespace quv::workflow
