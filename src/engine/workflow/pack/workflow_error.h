// WorkflowError: the one error of the workflow family. Its description is what users and the model see.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace quv::workflow {

struct WorkflowError {
  struct NotFound {
    std::string what;  // a singular noun: "section", "document"
    std::string name;  // as asked for
    friend bool operator==(const NotFound&, const NotFound&) = default;
  };
  struct Ambiguous {
    std::string what;
    std::string name;
    std::vector<std::string> candidates;  // one display line per match, in the order searched
    friend bool operator==(const Ambiguous&, const Ambiguous&) = default;
  };
  struct Message {
    std::string text;  // a whole sentence
    friend bool operator==(const Message&, const Message&) = default;
  };

  std::variant<NotFound, Ambiguous, Message> error;

  static WorkflowError notFound(std::string what, std::string name);
  static WorkflowError ambiguous(std::string what, std::string name, std::vector<std::string> candidates);
  static WorkflowError message(std::string text);

  // `no document matches "x"`, `3 documents match "x": a, b, c` (the s whatever the count), or the message.
  std::string description() const;
  std::string describe() const { return description(); }

  friend bool operator==(const WorkflowError&, const WorkflowError&) = default;
};

}  // namespace quv::workflow
