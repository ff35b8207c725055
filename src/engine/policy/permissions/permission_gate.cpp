/*
 * Turns a tool call and its JSON input into an allow, ask or deny decision through a series of
 * tests, where the first one that answers ends the evaluation. make fills the rule lists and
 * folders; the other methods are const or static and keep nothing between calls, while evaluate
 * shares one lazily built reading of the shell command among its tests. matches is the common rule
 * matcher, and its every flag makes permitting rules match strictly and refusing rules broadly.
 * Path questions go to the PathScope from paths(), shell questions to bash_command. Offered rules
 * come from suggestedSessionRule and persistRule, and the latter runs its candidate back through
 * matches first.
 */
#include "engine/policy/permissions/permission_gate.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/net/private_address.h"
#include "engine/policy/permissions/bash_command.h"
#include "engine/policy/permissions/bash_writes.h"
#include "engine/policy/permissions/git_repo_programs.h"
#include "engine/policy/permissions/glob.h"
#include "engine/policy/permissions/lenient_url.h"

namespace quv {
namespace {

using Kind = PermissionDecision::Kind;
using Source = PermissionDecision::Source;

// The reasons the gate gives, shown to the user and written to permission events.
namespace reason {
// Constants that end in a space are joined to a rule description or a folder, so the space is part
// of the message.
constexpr std::string_view deniedByRule = "denied by rule ";
constexpr std::string_view mayRunDenied = "may run a program denied by rule ";
constexpr std::string_view confinedOutside = "confined to the working folder: writes outside it are refused";
constexpr std::string_view confinedSettings = "confined: the settings files that control permissions are not written";
constexpr std::string_view askRule = "ask rule ";
constexpr std::string_view configWrite = "writes a settings file that controls permissions; always asks";
constexpr std::string_view gitWrite = "writes into .git, where git runs hooks and configured commands; always asks";
constexpr std::string_view plantWrite =
    "writes a file other tools run code from (hooks, editor or agent settings, build scripts); always asks";
constexpr std::string_view bypassMode = "bypassPermissions mode";
constexpr std::string_view planReadOnly = "plan mode allows read-only actions";
constexpr std::string_view readRuleSet = "a Read rule is set; shell commands that read files ask";
constexpr std::string_view planDenies = "plan mode is read-only";
constexpr std::string_view readOnlyAction = "read-only action";
constexpr std::string_view acceptEdits = "acceptEdits allows edits inside the working folder";
constexpr std::string_view runsInPrefix = "runs in ";
constexpr std::string_view runsInSuffix = ", outside the working directory";
constexpr std::string_view sessionPrefix = "allowed for this session (";
constexpr std::string_view allowedByRule = "allowed by rule ";
constexpr std::string_view noRulePrefix = "no rule matched; ";
constexpr std::string_view noRuleSuffix = " mode asks";
}  // namespace reason

constexpr std::array<std::string_view, 3> kFileTools{"Write", "Edit", "NotebookEdit"};
// Searched for as plain substrings anywhere in the command, so one of these inside quotes also
// keeps the command from being grantable.
constexpr std::array<std::string_view, 13> kUnsafeShell{"\n", "\r", "`", "$(", "${", "<(", ">(",
                                                        ">",  "<",  "(", ")", "{", "}"};
// Programs that run a command handed to them, so their own name says little about what a kept rule
// would permit. grantableCommand compares these with the first word of each part, also after
// removing its folder.
constexpr std::array<std::string_view, 27> kWrapperPrograms{
    "sh",   "bash",    "zsh",  "dash",    "ksh",    "fish",   "csh",     "tcsh",     "env",
    "sudo", "doas",    "su",   "xargs",   "eval",   "exec",   "nohup",   "nice",     "timeout",
    "time", "command", "builtin", "source", ".",    "watch",  "parallel", "ssh",     "script"};

template <std::size_t N>
bool inTable(const std::array<std::string_view, N>& table, std::string_view name) {
  return std::find(table.begin(), table.end(), name) != table.end();
}

bool isFileTool(std::string_view tool) { return inTable(kFileTools, tool); }
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

PermissionDecision decide(Kind kind, std::string reasonText, Source source) {
  return PermissionDecision{kind, std::move(reasonText), source};
}

// Rule matching, the private-target test and the offered rules all read the URL through here, so
// they judge the same trimmed text. A missing url reads as empty.
std::string_view trimmedURL(const JSONValue& input) {
  return text::trim(json_members::stringOrEmpty(input, "url"), text::TrimSet::spaceSeparators);
}

std::string lowerASCII(std::string_view s) { return text::lowercased(s); }

// Compares whole hosts without regard to case, so a rule for example.com does not cover
// docs.example.com. A URL that does not parse or has no host matches no domain rule.
bool domainMatches(std::string_view domain, std::string_view url, bool every) {
  const auto parts = LenientURL::parse(url);
  if (!parts || parts->host.empty()) return false;
  const std::string host = lowerASCII(parts->host);
  const std::string wanted = lowerASCII(domain);
  if (host == wanted) return true;
  // A refusing rule also catches the fully qualified spelling with its final dot, which names the same host.
  return !every && host.size() > 1 && host.back() == '.' && host.substr(0, host.size() - 1) == wanted;
}

}  // namespace

std::expected<PermissionGate, PermissionError> PermissionGate::make(PermissionMode mode, const PermissionRules& rules,
                                                                    const std::vector<std::string>& sessionRules,
                                                                    std::string workingDir, std::string homeDir) {
  // confined and tempDir keep their defaults here; a caller that wants confinement sets them on
  // the returned gate.
  PermissionGate gate;
  gate.mode = mode;
  for (auto [texts, target] : {std::pair{&rules.allow, &gate.allow}, std::pair{&rules.ask, &gate.ask},
                               std::pair{&rules.deny, &gate.deny}, std::pair{&sessionRules, &gate.session}}) {
    auto parsed = parseRules(*texts);
    // Returning at the first bad list means a gate with only some of its rules is never handed
    // out, for example one that has the allow rules but lacks the deny rules.
    if (!parsed) return std::unexpected(parsed.error());
    *target = std::move(*parsed);
  }
  gate.workingDir = std::move(workingDir);
  gate.homeDir = std::move(homeDir);
  return gate;
}

// Recognises the decision by its reason text, since bypassPermissions and acceptEdits also produce
// allow with Source::mode. The two read-only reasons must therefore stay distinct from other mode
// reasons, and evaluate must pass them on without adding to them.
bool PermissionGate::allowsAsReadOnly(const PermissionDecision& decision) {
  return decision.kind == Kind::allow && decision.source == Source::mode &&
         (decision.reason == reason::readOnlyAction || decision.reason == reason::planReadOnly);
}

bool PermissionGate::simpleGlob(std::string_view pattern, std::string_view name) {
  return glob::simpleGlob(pattern, name);
}

bool PermissionGate::mcpMatches(std::string_view ruleTool, std::string_view tool) {
  if (ruleTool == tool) return true;
  constexpr std::string_view prefix = "mcp__";
  // The min keeps substr within range for names shorter than the prefix, as string_view::substr
  // throws when the start lies past the end.
  const std::string_view ruleRest = ruleTool.substr(std::min(prefix.size(), ruleTool.size()));
  const std::string_view toolRest = tool.substr(std::min(prefix.size(), tool.size()));
  // A rule naming only a server covers its tools: "mcp__files" leaves "files", which begins
  // "files__read" and is followed by "__". "mcp__file" does not pass here, because the next two
  // characters are "s_". The prefix test must come first, since it guarantees that the second
  // substr starts within range.
  if (startsWith(toolRest, ruleRest) && toolRest.substr(ruleRest.size(), 2) == "__") return true;
  return simpleGlob(ruleRest, toolRest);
}

bool PermissionGate::matches(const PermissionRule& rule, std::string_view tool, const JSONValue& input,
                             bool every) const {
  if (startsWith(tool, "mcp__") && startsWith(rule.tool, "mcp__")) {
    // MCP rules work on the tool name alone; one that carries a non-empty specifier matches
    // nothing.
    if (rule.specifier && !rule.specifier->empty()) return false;
    return mcpMatches(rule.tool, tool);
  }
  // An Edit rule that refuses or asks also covers Write, but an Edit rule that permits does not,
  // so allowing edits never silently allows whole-file writes.
  if (rule.tool != tool && !(rule.tool == "Edit" && tool == "Write" && !every)) return false;
  if (rule.coversWholeTool()) return true;
  // Dereferencing is valid only because coversWholeTool() has returned true for a rule without a
  // specifier; that has to hold if either side changes.
  const std::string& spec = *rule.specifier;
  if (tool == "Bash") return bash_command::matches(spec, json_members::stringOrEmpty(input, "command"), every);
  if (tool == "Read" || tool == "Write" || tool == "Edit") {
    const auto path = json_members::string(input, "file_path");
    // Without a path there is nothing to compare, so a rule with a path specifier does not match,
    // whether it permits or refuses.
    if (!path || path->empty()) return false;
    return paths().pathMatches(spec, *path, every);
  }
  if (tool == "Glob" || tool == "Grep") {
    std::string_view path = json_members::stringOrEmpty(input, "path");
    // A search without a path is judged as a search of the working folder, so path rules apply to
    // it as well.
    if (path.empty()) path = ".";
    return paths().pathMatches(spec, path, every);
  }
  if (tool == "WebFetch") {
    const std::string_view url = trimmedURL(input);
    // 7 is the length of "domain:", so "domain:example.com" compares "example.com" with the host.
    // Other specifiers are matched as a pattern against the whole URL.
    if (startsWith(spec, "domain:")) return domainMatches(std::string_view(spec).substr(7), url, every);
    return glob::matchesCommand(spec, url, /*refusing=*/!every);
  }
  // A tool without a case above can only be covered by a rule for the whole tool.
  return false;
}

namespace {

// A Read rule in the deny and ask lists also guards Edit and Write calls.
bool readExtension(const PermissionGate& gate, const PermissionRule& rule, std::string_view tool,
                   const JSONValue& input) {
  // matches has already said no here because the tool names differ. evaluate calls this only while
  // testing deny and ask rules, so a Read rule that allows never extends to writing.
  if (rule.tool != "Read" || (tool != "Edit" && tool != "Write")) return false;
  if (rule.coversWholeTool()) return true;
  const auto path = json_members::string(input, "file_path");
  return path && !path->empty() && gate.paths().pathMatches(*rule.specifier, *path, false);
}

}  // namespace

// Any Read rule that denies or asks counts, whatever its specifier. evaluate uses this to stop
// treating shell commands as plainly read-only, since the paths they read are not compared with
// those rules.
bool PermissionGate::hasReadRules() const {
  const auto isRead = [](const PermissionRule& rule) { return rule.tool == "Read"; };
  return std::any_of(deny.begin(), deny.end(), isRead) || std::any_of(ask.begin(), ask.end(), isRead);
}

// "", "." and "./" count as no directory, also with spaces around them. Anything else counts, even
// a folder inside the working one, and then session grants are neither offered nor applied to the
// shell call.
bool PermissionGate::hasDirectory(const JSONValue& input) {
  const auto directory = json_members::string(input, "directory");
  if (!directory) return false;
  const std::string_view trimmed = text::trim(*directory, text::TrimSet::spaceSeparators);
  return !trimmed.empty() && trimmed != "." && trimmed != "./";
}

std::optional<std::string> PermissionGate::bashOutsideDir(const JSONValue& input) const {
  const auto directory = json_members::string(input, "directory");
  if (!directory || directory->empty() || workingDir.empty()) return std::nullopt;
  const std::string folder = paths().resolve(*directory);
  const std::string cleanWorking = permission_paths::clean(workingDir);
  // Falls back to the unresolved path when links cannot be resolved, so the comparison below still
  // takes place.
  const std::string resolvedFolder = permission_paths::resolveExisting(folder).value_or(folder);
  const std::string resolvedWorking = permission_paths::resolveExisting(workingDir).value_or(cleanWorking);
  // Both spellings must lie inside. With working folder /w and a link /w/out to /etc, the written
  // path /w/out passes but the resolved one, /etc, does not, so the call counts as outside. The
  // folder returned is the one before links are resolved.
  const bool outside = !permission_paths::isWithin(resolvedFolder, resolvedWorking) ||
                       !permission_paths::isWithin(folder, cleanWorking);
  if (outside) return folder;
  return std::nullopt;
}

std::optional<std::string> PermissionGate::cdOperand(const std::vector<std::string>& words) {
  // bash's cd: options first ("-L", "-P", "-e", "-@", together or apart, up to "--"), then one operand;
  // with none it goes to $HOME, with "-" to $OLDPWD.
  std::size_t i = 1;
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      ++i;
      break;
    }
    // A lone "-" or an empty word is not an option, so it ends the loop and is turned down by the
    // final test.
    if (word.size() < 2 || word[0] != '-') break;
    if (word.find_first_not_of("LPe@", 1) != std::string::npos) return std::nullopt;  // an invalid option
  }
  // Exactly one word must remain, and the size test comes first so that words[i] exists. {"cd",
  // "-LP", "--", "src"} stops at index 3 and gives "src"; {"cd"} stops at 1, where 1 + 1 differs
  // from the size, and gives nothing.
  if (i + 1 != words.size() || words[i] == "-" || words[i].empty()) return std::nullopt;
  return words[i];
}

// Accepts a command only if bash_command calls it read-only and the folders and repository it
// touches pass too. Without a working folder there is nothing to judge paths against, so the
// answer is no. The answer is one input to evaluate, which still applies Read rules and the folder
// check.
bool PermissionGate::isReadOnlyBash(const JSONValue& input) const {
  const std::string_view command = json_members::stringOrEmpty(input, "command");
  if (workingDir.empty()) return false;
  if (!bash_command::isReadOnly(command)) return false;
  const auto directory = json_members::string(input, "directory");
  // The folder the command starts in; relative cd targets and the repository lookup are based on
  // it.
  const std::string effective =
      directory && !directory->empty() ? paths().resolve(*directory) : permission_paths::clean(workingDir);
  const auto parts = bash_command::split(command, false);
  if (parts.empty()) return true;
  bool usesGit = false;
  bool seenCd = false;
  const PathScope scope = paths();
  for (const auto& part : parts) {
    const auto words = bash_command::words(part);
    if (!words || words->empty()) return false;
    const std::string& first = words->front();
    if (first == "cd") {
      // effective is not updated after a cd, so a second one would be judged from the wrong
      // folder. One cd is the limit, and it must have a single operand and no options.
      if (words->size() != 2 || seenCd) return false;
      seenCd = true;
      const auto destination = cdOperand(*words);
      if (!destination) return false;  // home, the previous folder, or a cd that fails
      const std::string& target = *destination;
      // A target starting with "~" may expand to a home folder, which joining it to effective
      // would not show.
      if (target == "-" || startsWith(target, "~")) return false;
      const std::string joined = startsWith(target, "/") ? target : effective + "/" + target;
      if (!scope.insideWorkingDirStrict(joined)) return false;
    } else if (first == "git") {
      usesGit = true;
    }
  }
  if (usesGit) {
    // The repository is looked up from effective, which is where git runs only if no cd came with
    // it.
    if (seenCd) return false;
    const std::string root = permission_paths::gitRoot(effective);
    // Git must work on the same repository as the session; a shell folder inside a nested
    // repository has a different root and is not accepted.
    if (root != permission_paths::gitRoot(workingDir)) return false;
    // A repository whose own configuration names a program git runs to show a diff or a file is read by
    // running that program.
    return root.empty() || git_repo_programs::namesPrograms(effective) == false;
  }
  return true;
}

PermissionDecision PermissionGate::evaluate(std::string_view tool, const JSONValue& input, bool callReadsOnly,
                                            bool resolvedPrivate) const {
  const PathScope scope = paths();

  // 1. Deny rules. A shell command bash builds in a way no rule can be matched against counts as matching.
  // The texts of a shell command that refusing rules look at are read once for all of them.
  std::optional<bash_command::RefusingForms> shellForms;
  // Bash rules with a specifier go through RefusingForms, which can also answer unreadable or
  // mentioned. Everything else is a plain yes or no from matches, widened by readExtension. The
  // same test serves the deny and ask lists.
  const auto refusing = [&](const PermissionRule& rule) {
    if (tool != "Bash" || rule.tool != "Bash" || rule.coversWholeTool()) {
      return matches(rule, tool, input, false) || readExtension(*this, rule, tool, input)
                 ? bash_command::RefusingMatch::matched
                 : bash_command::RefusingMatch::none;
    }
    if (!shellForms) shellForms.emplace(json_members::stringOrEmpty(input, "command"));
    return shellForms->match(*rule.specifier);
  };
  // A denied program named only as a word of a program the reader does not know asks, in every mode.
  const PermissionRule* mentioned = nullptr;
  for (const auto& rule : deny) {
    switch (refusing(rule)) {
      case bash_command::RefusingMatch::matched:
        return decide(Kind::deny, std::string(reason::deniedByRule) + rule.description(), Source::rule);
      // shellForms is sure to be filled here, because unreadable comes only from the branch of
      // refusing that builds it.
      case bash_command::RefusingMatch::unreadable:
        // The tail says what could not be read.
        return decide(Kind::deny,
                      std::string(reason::deniedByRule) + rule.description() + ": " +
                          std::string(shellForms->reason(*rule.specifier)),
                      Source::rule);
      // Only remembered, so that a later deny rule that matches outright still refuses. If the
      // first rule is mentioned and the second matched, the result is a denial by the second.
      case bash_command::RefusingMatch::mentioned:
        if (!mentioned) mentioned = &rule;
        break;
      case bash_command::RefusingMatch::none:
        break;
    }
  }
  if (mentioned) return decide(Kind::ask, std::string(reason::mayRunDenied) + mentioned->description(), Source::rule);

  // 2. Confinement of file-tool writes.
  if (confined && isFileTool(tool)) {
    std::string_view target;
    // notebook_path is consulted only when file_path is absent; an empty file_path leaves the
    // target empty, and that is refused below.
    if (auto filePath = json_members::string(input, "file_path")) {
      target = *filePath;
    } else if (auto notebookPath = json_members::string(input, "notebook_path")) {
      target = *notebookPath;
    }
    // Runs before the mode is looked at, so a confined gate refuses these writes under
    // bypassPermissions too.
    if (target.empty() || !(scope.insideWorkingDirResolved(target) || scope.insideTempDir(target))) {
      return decide(Kind::deny, std::string(reason::confinedOutside), Source::protectedPath);
    }
    if (scope.isConfigWrite(tool, input)) {
      return decide(Kind::deny, std::string(reason::confinedSettings), Source::protectedPath);
    }
  }

  // Both modes skip the private-target and protected-write questions: plan answers from the
  // read-only judgement and bypassPermissions allows whatever gets that far. Deny rules,
  // confinement and ask rules still apply to both.
  const bool planOrBypass = mode == PermissionMode::plan || mode == PermissionMode::bypassPermissions;

  // 3. Private web targets.
  if (tool == "WebFetch" && !planOrBypass) {
    bool privateTarget = resolvedPrivate;
    if (!privateTarget) {
      const auto parts = LenientURL::parse(trimmedURL(input));
      // Any class other than publicHost asks. This looks at the host as written, while
      // resolvedPrivate carries what the caller learned by resolving the name, and either one is
      // enough.
      privateTarget = parts && !parts->host.empty() && private_address::classify(parts->host) != HostClass::publicHost;
    }
    // Comes before the ask rules, so a private target keeps this reason even when an ask rule
    // matches too.
    if (privateTarget) return decide(Kind::ask, std::string(privateAddressReason), Source::privateAddress);
  }

  // 4. Ask rules.
  for (const auto& rule : ask) {
    // matched, unreadable and mentioned all lead to the same question, since asking is the
    // strongest answer an ask rule can give.
    if (refusing(rule) != bash_command::RefusingMatch::none) {
      return decide(Kind::ask, std::string(reason::askRule) + rule.description(), Source::rule);
    }
  }

  // 5. Protected writes.
  if (!planOrBypass) {
    // These questions come ahead of the mode, session grants and allow rules, so neither
    // acceptEdits nor a matching allow rule can answer them first.
    if (scope.isConfigWrite(tool, input)) return decide(Kind::ask, std::string(reason::configWrite), Source::protectedPath);
    if (scope.isGitWrite(tool, input)) return decide(Kind::ask, std::string(reason::gitWrite), Source::protectedPath);
    if (isFileTool(tool)) {
      const auto path = json_members::string(input, "file_path");
      if (path && !path->empty() && scope.plantPath(*path)) {
        return decide(Kind::ask, std::string(reason::plantWrite), Source::plant);
      }
    }
    // A shell command's writes, judged in the folder it runs in.
    if (tool == "Bash") {
      // Still empty when no deny or ask rule with a Bash specifier was tested, so it has to be
      // built before it is dereferenced.
      if (!shellForms) shellForms.emplace(json_members::stringOrEmpty(input, "command"));
      if (auto asked = shellProtectedWrite(input, *shellForms)) return *asked;
    }
  }

  // 6. The read-only judgement.
  bool readOnly = false;
  bool readRuleBlocked = false;
  if (tool == "Bash" && isReadOnlyBash(input)) {
    // callReadsOnly outweighs the Read rules here. Without it, the command loses its read-only
    // standing: plan mode asks, and the other modes go on to grants and allow rules.
    if (hasReadRules() && !callReadsOnly) {
      readRuleBlocked = true;
    } else {
      readOnly = true;
    }
  } else {
    readOnly = callReadsOnly;
  }

  const auto shellFolderCheck = [&]() -> std::optional<PermissionDecision> {
    if (tool != "Bash") return std::nullopt;
    if (auto outside = bashOutsideDir(input)) {
      return decide(Kind::ask, std::string(reason::runsInPrefix) + *outside + std::string(reason::runsInSuffix),
                    Source::defaultSource);
    }
    return std::nullopt;
  };

  // 7. The mode.
  switch (mode) {
    case PermissionMode::bypassPermissions:
      return decide(Kind::allow, std::string(reason::bypassMode), Source::mode);
    case PermissionMode::plan:
      // Plan mode returns on each path below, so session grants and allow rules never widen it.
      if (readOnly) {
        if (auto outside = shellFolderCheck()) return *outside;
        return decide(Kind::allow, std::string(reason::planReadOnly), Source::mode);
      }
      if (readRuleBlocked) return decide(Kind::ask, std::string(reason::readRuleSet), Source::mode);
      return decide(Kind::deny, std::string(reason::planDenies), Source::mode);
    case PermissionMode::defaultMode:
    case PermissionMode::acceptEdits:
    case PermissionMode::autoMode:
      break;
  }
  if (readOnly) {
    if (auto outside = shellFolderCheck()) return *outside;
    return decide(Kind::allow, std::string(reason::readOnlyAction), Source::mode);
  }
  // Settings, git and plant paths have already asked in step 5, so only ordinary files are allowed
  // here. A path outside the working folder falls through to the rules.
  if ((mode == PermissionMode::acceptEdits || mode == PermissionMode::autoMode) && (tool == "Edit" || tool == "Write")) {
    // Inside both as written and with links resolved, so that a link in the project cannot carry an edit out.
    const auto path = json_members::string(input, "file_path");
    if (path && scope.insideWorkingDirResolved(*path)) {
      return decide(Kind::allow, std::string(reason::acceptEdits), Source::mode);
    }
  }

  // 8. Session grants and allow rules.
  if (auto outside = shellFolderCheck()) return *outside;
  // Session grants are skipped for a shell call that names a directory, even one inside the
  // working folder. The allow rules below still apply to it.
  if (!(tool == "Bash" && hasDirectory(input))) {
    for (const auto& rule : session) {
      if (matches(rule, tool, input, true)) {
        return decide(Kind::allow, std::string(reason::sessionPrefix) + rule.description() + ")", Source::session);
      }
    }
  }
  for (const auto& rule : allow) {
    if (matches(rule, tool, input, true)) {
      return decide(Kind::allow, std::string(reason::allowedByRule) + rule.description(), Source::rule);
    }
  }
  return decide(Kind::ask,
                std::string(reason::noRulePrefix) + std::string(permission_mode::rawValue(mode)) +
                    std::string(reason::noRuleSuffix),
                Source::defaultSource);
}

std::optional<PermissionDecision> PermissionGate::shellProtectedWrite(const JSONValue& input,
                                                                      const bash_command::RefusingForms& forms) const {
  const auto directory = json_members::string(input, "directory");
  const std::string folder =
      directory && !directory->empty() ? paths().resolve(*directory) : permission_paths::clean(workingDir);
  // Relative write targets belong to the folder the command runs in, so this scope takes that
  // folder as its working folder.
  const PathScope scope{folder, homeDir, tempDir};
  const PathScope session = paths();
  for (const bash_command::ShellWrite& write : bash_command::writes(forms)) {
    // A target that is not literal text cannot be classified, so it keeps the settings class and
    // asks.
    ProtectedClass kind = ProtectedClass::settings;
    if (write.literal) {
      // With session folder /w and directory "sub", a write to "x" is judged first within /w/sub
      // and then as the resolved path within /w. The first protected write found decides the
      // question.
      kind = scope.protectedClass(write.path);
      // Files other tools run count by the session's working folder, whatever folder the command runs in.
      if (kind == ProtectedClass::none) kind = session.protectedClass(scope.resolve(write.path));
    }
    switch (kind) {
      case ProtectedClass::settings:
        return decide(Kind::ask, std::string(reason::configWrite), Source::protectedPath);
      case ProtectedClass::git:
        return decide(Kind::ask, std::string(reason::gitWrite), Source::protectedPath);
      case ProtectedClass::plant:
        return decide(Kind::ask, std::string(reason::plantWrite), Source::plant);
      case ProtectedClass::none:
        break;
    }
  }
  return std::nullopt;
}

// Repeats the file tests of step 5 in evaluate without looking at the mode, so the two have to
// change together. Shell redirections are judged by shellProtectedWrite.
bool PermissionGate::protectedWrite(std::string_view tool, const JSONValue& input) const {
  const PathScope scope = paths();
  if (scope.isConfigWrite(tool, input) || scope.isGitWrite(tool, input)) return true;
  if (!isFileTool(tool)) return false;
  const auto path = json_members::string(input, "file_path");
  return path && !path->empty() && scope.plantPath(*path);
}

bool PermissionGate::hides(std::string_view tool) const {
  for (const auto& rule : deny) {
    // A rule with a specifier refuses only some calls, so the tool stays visible and evaluate
    // decides on each call.
    if (rule.specifier && !rule.specifier->empty()) continue;
    if (startsWith(tool, "mcp__") && startsWith(rule.tool, "mcp__")) {
      if (mcpMatches(rule.tool, tool)) return true;
    } else if (rule.tool == tool) {
      return true;
    }
  }
  return false;
}

bool PermissionGate::readDenied(std::string_view path) const {
  const PathScope scope = paths();
  return std::any_of(deny.begin(), deny.end(), [&](const PermissionRule& rule) {
    return rule.tool == "Read" && (rule.coversWholeTool() || scope.pathMatches(*rule.specifier, path, false));
  });
}

std::optional<WriteTarget> PermissionGate::writeTarget(std::string_view tool, const JSONValue& input) const {
  if (tool != "Write" && tool != "Edit") return std::nullopt;
  const auto path = json_members::string(input, "file_path");
  if (!path || path->empty()) return std::nullopt;
  // Resolved against the working folder first, then through links; if the real path cannot be
  // found there is no target.
  auto real = permission_paths::realPath(paths().resolve(*path));
  if (!real) return std::nullopt;
  return WriteTarget::of(std::move(*real));
}

// Leaves out "*", "?", ":" and parentheses, which have a meaning in rule text, as well as quotes
// and "$". A word that passes can be placed in a rule as it stands.
bool PermissionGate::isPlainWord(std::string_view word) {
  if (word.empty()) return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '/' || c == '.' || c == '+' || c == '@';
  });
}

std::optional<std::string> PermissionGate::suggestedSessionRule(std::string_view tool, const JSONValue& input) {
  if (tool == "WebFetch") {
    const auto parts = LenientURL::parse(trimmedURL(input));
    if (parts && !parts->host.empty()) return "WebFetch(domain:" + lowerASCII(parts->host) + ")";
    // With no usable host the offer widens to the whole tool.
    return std::string("WebFetch");
  }
  if (isFileTool(tool)) {
    const auto path = json_members::string(input, "file_path");
    // No session rule is offered for a file in a git folder, which also makes persistRule return
    // nothing.
    if (path && permission_paths::isGitPath(*path)) return std::nullopt;
  }
  if (tool != "Bash") return std::string(tool);
  if (hasDirectory(input)) return std::nullopt;
  const auto command = json_members::string(input, "command");
  if (!command) return std::nullopt;
  const auto parts = bash_command::split(*command, false);
  if (parts.empty() || !bash_command::words(parts.front())) return std::nullopt;
  // A command that writes a file through an option of its own gets no prefix rule: the same prefix would
  // cover writes to any file. It may be offered as it stands.
  const auto writes = bash_command::writes(*command);
  if (std::any_of(writes.begin(), writes.end(), [](const auto& write) { return write.throughOption; })) {
    const auto grantable = grantableCommand(*command);
    // The text becomes a rule, where "*" and "?" would act as wildcards and cover other commands.
    // A chain of several commands gets no offer either.
    if (!grantable || grantable->find_first_of("*?") != std::string::npos || parts.size() != 1) return std::nullopt;
    return "Bash(" + *grantable + ")";
  }
  const auto tokens = bash_command::blankSeparated(parts.front());
  if (tokens.empty() || !isPlainWord(tokens[0])) return std::nullopt;
  std::string rule = "Bash(" + std::string(tokens[0]);
  // The second word is kept when it looks like a subcommand: "git status -s" gives "Bash(git
  // status:*)", while "ls -la src" gives "Bash(ls:*)". Only the first part of a chain is used.
  if (tokens.size() > 1 && isPlainWord(tokens[1]) && !startsWith(tokens[1], "-")) rule += " " + std::string(tokens[1]);
  return rule + ":*)";
}

std::optional<std::string> PermissionGate::grantableCommand(std::string_view command) {
  if (text::trim(command, text::TrimSet::spaceSeparators).empty()) return std::nullopt;
  for (std::string_view unsafe : kUnsafeShell) {
    if (command.find(unsafe) != std::string_view::npos) return std::nullopt;
  }
  // A lone "&" once every "&&" is taken out, read left to right.
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (command[i] != '&') continue;
    if (i + 1 < command.size() && command[i + 1] == '&') {
      // Steps over the second "&" of a pair. "a && b" passes, while in "a &&& b" the third one
      // stands alone and the command is turned down.
      ++i;
    } else {
      return std::nullopt;
    }
  }
  for (const auto& part : bash_command::split(command, false)) {
    const auto tokens = bash_command::blankSeparated(part);
    if (tokens.empty()) return std::nullopt;
    const std::string_view first = tokens.front();
    // A leading assignment such as "CC=gcc make" hides the program behind a variable, so it is not
    // grantable.
    if (first.find('=') != std::string_view::npos) return std::nullopt;
    const std::size_t slash = first.rfind('/');
    // Drops the folder so that "/usr/bin/env" is recognised as "env".
    const std::string_view base = slash == std::string_view::npos ? first : first.substr(slash + 1);
    if (inTable(kWrapperPrograms, first) || inTable(kWrapperPrograms, base)) return std::nullopt;
  }
  std::string joined;
  for (const auto token : bash_command::blankSeparated(command)) {
    if (!joined.empty()) joined += ' ';
    joined += token;
  }
  return joined;
}

std::optional<std::string> PermissionGate::persistRule(std::string_view tool, const JSONValue& input) const {
  // A call that gets no session offer gets no lasting one either, for example a shell call that
  // names a directory.
  if (!suggestedSessionRule(tool, input)) return std::nullopt;
  std::string candidate;
  if (tool == "Bash") {
    const auto grantable = grantableCommand(json_members::stringOrEmpty(input, "command"));
    if (!grantable || grantable->find_first_of("*?") != std::string::npos) return std::nullopt;
    // A kept rule stands for one command, so "make && ls", which splits in two, is not offered.
    if (bash_command::split(*grantable, false).size() != 1) return std::nullopt;
    candidate = "Bash(" + *grantable + ")";
  } else if (isFileTool(tool)) {
    return std::nullopt;
  } else if (tool == "WebFetch") {
    const auto parts = LenientURL::parse(trimmedURL(input));
    // The rule text holds only scheme and host, so a URL with a user, password or port could not
    // be represented by it.
    if (!parts || parts->scheme.empty() || parts->host.empty() || parts->user || parts->password || parts->port) {
      return std::nullopt;
    }
    if (parts->hostAsWritten.find_first_of("*?") != std::string::npos) return std::nullopt;
    candidate = "WebFetch(" + parts->scheme + "://" + parts->hostAsWritten + "/*)";
  } else {
    // These characters would turn a tool name into a pattern or a specifier once the rule is
    // parsed.
    if (tool.find_first_of("*?()") != std::string_view::npos) return std::nullopt;
    candidate = std::string(tool);
  }
  const auto rule = PermissionRule::parse(candidate);
  // Parses the candidate as a stored rule would be and matches it strictly against this call. A
  // rule that would not cover the call, and so would ask again next time, is not offered.
  if (!rule || !matches(*rule, tool, input, true)) return std::nullopt;
  return candidate;
}

}  // namespace quv
