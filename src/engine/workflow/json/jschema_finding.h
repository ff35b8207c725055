// One violation of a schema by an instance: where in the instance, which keyword, and the Korean message
// the agent reads to repair its document.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace quv::workflow {

struct JSchemaFinding {
  // An object member's name or an array position (0-based).
  struct Part {
    std::variant<std::string, std::size_t> value;

    static Part key(std::string name) { return {std::move(name)}; }
    static Part index(std::size_t position) { return {position}; }
    bool isKey() const { return value.index() == 0; }
    const std::string& name() const { return std::get<0>(value); }
    std::size_t position() const { return std::get<1>(value); }

    friend bool operator==(const Part&, const Part&) = default;
  };

  std::vector<Part> path;  // from the root down; empty for the root
  std::string keyword;     // "required", "additionalProperties", …, or "false" for a false schema
  std::string message;

  // "$" for the root, else the keys and indexes joined with "/" ("items/0/name").
  std::string pathString() const;

  friend bool operator==(const JSchemaFinding&, const JSchemaFinding&) = default;
};

}  // namespace quv::workflow
