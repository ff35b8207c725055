// PermissionGate: decides for one tool call whether it runs, waits for the user or is refused, in one
// fixed order of tests, and answers the other permission questions of a run (hidden tools, read denial,
// write targets, shell folders, the rules offered when it asks).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/write_target.h"
#include "engine/json/json_value.h"
#include "engine/policy/permissions/bash_command.h"
#include "engine/policy/permissions/permission_decision.h"
#include "engine/policy/permissions/permission_mode.h"
#include "engine/policy/permissions/permission_paths.h"
#include "engine/policy/permissions/permission_rule.h"

namespace quv {

struct PermissionGate {
  PermissionMode mode = PermissionMode::defaultMode;
  std::vector<PermissionRule> allow;
  std::vector<PermissionRule> ask;
  std::vector<PermissionRule> deny;
  std::vector<PermissionRule> session;  // granted for this session
  std::string workingDir;               // absolute
  std::string homeDir;                  // absolute
  bool confined = false;                // file-tool writes stay in the working and temporary folders
  std::string tempDir;                  // the temporary folder confined writes may also use

  // The reason the approval sheet recognises a question about a private web target by.
  static constexpr std::string_view privateAddressReason = "private-address";

  // Parses allow, ask, deny and then the session rules, each in order; the first bad rule is the error.
  static std::expected<PermissionGate, PermissionError> make(PermissionMode mode, const PermissionRules& rules,
                                                             const std::vector<std::string>& session,
                                                             std::string workingDir, std::string homeDir);

  // `callReadsOnly`: the tool says this call only reads (Tool::readsOnly). `resolvedPrivate`: the caller found
  // that a web fetch's host resolves to a private address. Never fails.
  PermissionDecision evaluate(std::string_view tool, const JSONValue& input, bool callReadsOnly,
                              bool resolvedPrivate) const;

  // A deny rule without a specifier names the tool: it is left out of the model's tools.
  bool hides(std::string_view tool) const;
  // A Read deny rule covers the path.
  bool readDenied(std::string_view path) const;
  // The fully resolved file a Write or Edit call will write, with its hard-link count.
  std::optional<WriteTarget> writeTarget(std::string_view tool, const JSONValue& input) const;
  // A write the gate asks about whatever the mode allows (the protected paths: permission and settings files,
  // git folders, files other tools run code from).
  bool protectedWrite(std::string_view tool, const JSONValue& input) const;
  // The protected-write question for a shell command that writes a protected path through a redirection,
  // an option or an operand; nothing when it writes none.
  std::optional<PermissionDecision> shellProtectedWrite(const JSONValue& input,
                                                        const bash_command::RefusingForms& forms) const;
  // The cleaned folder a shell call runs in when that lies outside the working folder.
  std::optional<std::string> bashOutsideDir(const JSONValue& input) const;

  // The rule offered to allow for the rest of the session.
  static std::optional<std::string> suggestedSessionRule(std::string_view tool, const JSONValue& input);
  // The rule offered to keep in the settings; it always covers this very call.
  std::optional<std::string> persistRule(std::string_view tool, const JSONValue& input) const;

  // Whether the decision lets a call run because it only reads (not by mode, rule or grant).
  static bool allowsAsReadOnly(const PermissionDecision& decision);

  static bool simpleGlob(std::string_view pattern, std::string_view name);
  static bool mcpMatches(std::string_view ruleTool, std::string_view tool);
  // The command's words joined by single spaces when it is fit for a kept exact-command rule.
  static std::optional<std::string> grantableCommand(std::string_view command);
  static bool isPlainWord(std::string_view word);
  static bool hasDirectory(const JSONValue& input);

  // `every` is true for rules that permit (strict matching) and false for rules that refuse or ask.
  bool matches(const PermissionRule& rule, std::string_view tool, const JSONValue& input, bool every) const;
  bool hasReadRules() const;
  bool isReadOnlyBash(const JSONValue& input) const;
  // The folder operand of a cd's words (words[0] is "cd") as bash reads them: nothing when cd goes home
  // (no operand after its options), to the previous folder ("-") or fails (a bad option, two operands).
  static std::optional<std::string> cdOperand(const std::vector<std::string>& words);

  PathScope paths() const { return PathScope{workingDir, homeDir, tempDir}; }
};

}  // namespace quv
