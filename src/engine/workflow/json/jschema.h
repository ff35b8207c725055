// JSchema: a fixed subset of JSON Schema 2020-12, compiled from an exact JSON value into a tree of nodes and
// checked against instances. A schema that uses any other keyword, or gives a keyword a malformed value, is
// refused whole with a JSchemaError; only the annotation keywords are let through without effect. A
// JSchema is immutable and may be shared between threads; validation never fails, it returns findings.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/regex.h"
#include "engine/workflow/json/jschema_error.h"
#include "engine/workflow/json/jschema_finding.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow {

class JSchema {
 public:
  enum class Level { assertion, annotation };

  // The assertion keywords, in the order of the keyword table.
  enum class Keyword {
    type, enumeration, constant, required, properties, additionalProperties, items, minItems, maxItems,
    uniqueItems, minLength, maxLength, pattern, minimum, maximum, allOf, anyOf, oneOf, notKeyword, ifKeyword,
    thenKeyword, elseKeyword,
  };
  static std::string_view keywordName(Keyword keyword);

  // One schema or subschema; owns its subnodes.
  struct Node {
    std::optional<bool> boolean;  // a boolean schema; nothing for an object schema
    std::vector<Keyword> order;   // the assertion keywords in the schema's key order
    std::vector<std::string> types;
    std::vector<JV> enumValues;
    std::optional<JV> constValue;
    std::vector<std::string> required;  // as written, repetitions included
    std::vector<std::pair<std::string, std::unique_ptr<const Node>>> props;
    std::unordered_set<std::string> propNames;
    std::unique_ptr<const Node> additional;
    std::unique_ptr<const Node> items;
    int minItems = 0;
    int maxItems = 0;
    int minLength = 0;
    int maxLength = 0;
    std::optional<JNumber> minimum;
    std::optional<JNumber> maximum;
    std::shared_ptr<const Regex> pattern;
    std::string patternSource;
    bool uniqueItems = false;
    std::vector<std::unique_ptr<const Node>> allOf;
    std::vector<std::unique_ptr<const Node>> anyOf;
    std::vector<std::unique_ptr<const Node>> oneOf;
    std::unique_ptr<const Node> notNode;
    std::unique_ptr<const Node> ifNode;
    std::unique_ptr<const Node> thenNode;
    std::unique_ptr<const Node> elseNode;

    // Appends the findings of `instance` at `path` to `findings`; pattern matching runs under `limits`.
    void validate(const JV& instance, std::vector<JSchemaFinding::Part>& path,
                  std::vector<JSchemaFinding>& findings, const RegexLimits& limits = {}) const;
  };
  using NodePtr = std::unique_ptr<const Node>;

  // The 2020-12 dialect identifier, without a trailing "#".
  static constexpr std::string_view draft = "https://json-schema.org/draft/2020-12/schema";
  // The 33 keywords of the subset; built once.
  static const std::unordered_map<std::string, Level>& keywords();
  // "null", "boolean", "object", "array", "number", "string", "integer"; built once.
  static const std::unordered_set<std::string>& typeNames();

  // The whole tree, or the first failure in document order; never a partial tree.
  static std::expected<JSchema, JSchemaError> make(const JV& schema);
  // One node at the JSON Pointer `pointer` ("" for the root).
  static std::expected<NodePtr, JSchemaError> compile(const JV& schema, const std::string& pointer);
  // "allOf", "anyOf" or "oneOf": a non-empty array of schemas.
  static std::expected<std::vector<NodePtr>, JSchemaError> compileList(const JV& value, const std::string& pointer,
                                                                       std::string_view keyword);
  // A non-negative integer below 2^31, given as any number literal with that exact value (3, 3.0, 3e0, -0).
  static std::expected<int, JSchemaError> intValue(const JV& value, const std::string& pointer,
                                                   std::string_view keyword);
  // A schema pattern rewritten for the ICU engine, so that it means what the schema's dialect says.
  static std::expected<std::string, JSchemaPatternError> translatePattern(std::string_view pattern);
  // Go-style double quoting (text::goQuote).
  static std::string goQuote(std::string_view text);

  const Node& root() const { return *root_; }

  // Every finding, sorted stably by path.
  std::vector<JSchemaFinding> validate(const JV& instance, const RegexLimits& limits = {}) const;
  bool isValid(const JV& instance, const RegexLimits& limits = {}) const;

  // Indexes numerically and before keys, keys by their bytes, a parent before its children.
  static bool lessPath(const std::vector<JSchemaFinding::Part>& a, const std::vector<JSchemaFinding::Part>& b);
  static bool isType(const JV& instance, std::string_view typeName);
  // Booleans stay apart from 0 and 1 at the top; inside arrays and objects Python's == holds.
  static bool enumHas(const std::vector<JV>& values, const JV& instance);
  // No two elements are equal, booleans never equal to numbers.
  static bool unique(const JArray& elements);

 private:
  explicit JSchema(NodePtr root) : root_(std::move(root)) {}
  std::shared_ptr<const Node> root_;
};

}  // namespace quv::workflow
