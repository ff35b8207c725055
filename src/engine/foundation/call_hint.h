// CallHint: per-run counters behind the guidance notes that the agent loop appends to tool results
// (explore with the file tools, make independent calls side by side, use the workflow tools over glab).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/message.h"

namespace quv {

struct CallHint {
  static constexpr std::int64_t threshold = 3;  // answers in a row with one tool call each
  static constexpr std::int64_t exploreAt = 5;  // file-exploring shell calls
  static constexpr std::string_view workflowTool = "WorkflowIssue";
  static constexpr std::string_view text =
      "(guidance: the last answers each made one tool call. When the next steps do not depend on each "
      "other's output, make them in one answer — several tool calls side by side, or one Bash with the "
      "commands chained.)";
  static constexpr std::string_view workflowText =
      "(guidance: use WorkflowIssue, WorkflowMR and WorkflowPipeline for Issues, MRs and CI instead of glab "
      "in Bash — they validate and read back in one call, and WorkflowPipeline mode wait waits for CI "
      "without polling.)";

  std::int64_t single = 0;    // answers in a row that made exactly one tool call
  bool added = false;         // the one-call guidance was given in this run
  std::int64_t explore = 0;   // shell calls of this run that only read or searched files
  bool exploreShown = false;  // the exploration guidance was given in this run

  // For one shell call; `exploresFiles` is the shell analysis's judgement that the command only reads or
  // searches files. Gives the exploration guidance when it is due now.
  std::optional<std::string> noteBash(bool exploresFiles);
  // For one answer with `calls` tool calls; true when the one-call guidance is due now.
  bool note(std::int64_t calls);

  static std::string exploreText(std::int64_t count);
  // The content without its trailing line feeds, a blank line, then the hint.
  static std::string append(std::string_view content, std::string_view hint = text);
  // Whether a shell command drives GitLab issues, merge requests or pipelines through glab.
  static bool drivesWorkflow(std::string_view command);
  // Whether some tool result of the conversation already carries the glab guidance.
  static bool workflowShown(const std::vector<Message>& messages);
};

}  // namespace quv
