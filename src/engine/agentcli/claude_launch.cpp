/*
 * Builds what the wrapper needs before it starts the CLI: argument lists, the child's environment,
 * a private folder and private files. No process is started here. The argument functions begin
 * with a base list and add the isolation flags; callers then extend the result with effortArgs and
 * withModel. isolatedEnvironment filters the user's variables through commonEnv, and callers lay
 * quietEnv over its result, less the listRemote names where they want those left unset. The only
 * state is three constant tables, each built on first use and never changed.
 */
#include "engine/agentcli/claude_launch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/base/ids.h"

namespace quv::claude_cli {

namespace {

// The slash belongs to the prefix, so the bare id "claude-cli" does not match it.
constexpr std::string_view kModelPrefix = "claude-cli/";

// Works on ASCII letters alone and without the locale, so the bytes of a UTF-8 name pass through
// unchanged.
std::string upperASCII(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

void append(std::vector<std::string>& to, std::initializer_list<const char*> more) {
  for (const char* item : more) to.emplace_back(item);
}

// Appended to every list: no built-in tools, no settings files, only the given MCP servers, no session
// files, no slash commands.
void appendIsolation(std::vector<std::string>& args) {
  // The two empty strings are arguments of their own, the values of "--tools" and
  // "--setting-sources". If they were dropped, the flag after each would stand in the value's
  // place.
  append(args, {"--tools", "", "--setting-sources", "", "--strict-mcp-config", "--no-session-persistence",
                "--disable-slash-commands"});
}

std::vector<std::string> streamFlags() {
  return {"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose"};
}

}  // namespace

std::string rowID(std::string_view model) {
  // rowID and alias undo each other up to the default: "opus" becomes "claude-cli/opus" and comes
  // back as "opus", while "default" becomes "claude-cli" and comes back empty, for which withModel
  // adds no flag.
  if (model == "default") return std::string(modelID);
  return std::string(kModelPrefix) + std::string(model);
}

std::string alias(std::string_view id) {
  if (!id.starts_with(kModelPrefix)) return {};
  return std::string(id.substr(kModelPrefix.size()));
}

std::vector<std::string> streamArgs() {
  auto args = streamFlags();
  appendIsolation(args);
  return args;
}

std::vector<std::string> oneShotArgs() {
  std::vector<std::string> args{"-p", "--output-format", "json"};
  appendIsolation(args);
  return args;
}

std::vector<std::string> sessionArgs(const std::filesystem::path& mcpConfig, const std::filesystem::path& systemFile) {
  auto args = streamFlags();
  args.emplace_back("--include-partial-messages");
  appendIsolation(args);
  // Both files are only named here, so the caller has to write them before the CLI starts and keep
  // them while it needs them.
  args.insert(args.end(), {"--mcp-config", mcpConfig.string(), "--allowedTools", "mcp__quv", "--permission-mode",
                           "dontAsk", "--system-prompt-file", systemFile.string()});
  return args;
}

std::vector<std::string> effortArgs(const Reasoning& reasoning) {
  // Off is tested first, so it wins even when an effort is set as well.
  if (reasoning.off) return {"--effort", "low"};
  if (reasoning.effort) return {"--effort", *reasoning.effort};
  return {};
}

std::vector<std::string> withModel(std::vector<std::string> args, std::string_view alias) {
  if (alias.empty()) return args;
  args.emplace_back("--model");
  args.emplace_back(alias);
  return args;
}

const std::set<std::string, std::less<>>& commonEnv() {
  // Entries must be upper case, because isolatedEnvironment looks up the upper-cased name; an
  // entry with a lower-case letter would never match.
  static const std::set<std::string, std::less<>> names{
      "HOME",        "USER",          "LOGNAME",        "USERNAME",        "LANG",           "LANGUAGE",
      "TZ",          "TMPDIR",        "TMP",            "TEMP",            "XDG_CONFIG_HOME", "XDG_DATA_HOME",
      "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "HTTP_PROXY",  "HTTPS_PROXY",    "NO_PROXY",
      "ALL_PROXY",   "SSL_CERT_FILE", "SSL_CERT_DIR",   "NODE_EXTRA_CA_CERTS", "SYSTEMROOT",  "WINDIR",
      "USERPROFILE", "APPDATA",       "LOCALAPPDATA",   "PROGRAMDATA",     "HOMEDRIVE",      "HOMEPATH",
      "SYSTEMDRIVE", "COMSPEC",       "PATHEXT",        "PROGRAMFILES"};
  return names;
}

const std::map<std::string, std::string, std::less<>>& quietEnv() {
  // Filled once, on the first call, so the returned reference stays valid for later callers.
  static const std::map<std::string, std::string, std::less<>> variables = [] {
    std::map<std::string, std::string, std::less<>> all;
    for (const char* name :
         {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "DISABLE_NON_ESSENTIAL_MODEL_CALLS", "DISABLE_TELEMETRY",
          "DISABLE_ERROR_REPORTING", "DISABLE_GROWTHBOOK", "DISABLE_AUTOUPDATER", "DISABLE_UPDATES",
          "DISABLE_INSTALLATION_CHECKS", "DISABLE_AUTO_COMPACT", "CLAUDE_CODE_DISABLE_FILE_MENTIONS",
          "CLAUDE_CODE_DISABLE_ATTACHMENTS", "CLAUDE_CODE_DISABLE_BACKGROUND_TASKS",
          "CLAUDE_CODE_DISABLE_BUNDLED_SKILLS", "CLAUDE_CODE_DISABLE_CRON", "CLAUDE_CODE_DISABLE_WORKFLOWS",
          "CLAUDE_CODE_DISABLE_PROACTIVITY", "CLAUDE_CODE_DISABLE_FILE_CHECKPOINTING",
          "CLAUDE_CODE_DISABLE_ADVISOR_TOOL", "CLAUDE_CODE_DISABLE_EXPLORE_PLAN_AGENTS",
          "CLAUDE_CODE_DISABLE_WEB_FETCH", "CLAUDE_CODE_DISABLE_TERMINAL_TITLE", "CLAUDE_CODE_SKIP_PROMPT_HISTORY"}) {
      all.emplace(name, "1");
    }
    return all;
  }();
  return variables;
}

const std::set<std::string, std::less<>>& listRemote() {
  // Names are compared exactly with the keys of quietEnv, so a name spelt differently here would
  // leave that variable set during a listing.
  static const std::set<std::string, std::less<>> names{"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC",
                                                        "DISABLE_TELEMETRY", "DISABLE_GROWTHBOOK"};
  return names;
}

std::expected<Environment, files::FileError> isolatedEnvironment(const std::filesystem::path& dir,
                                                                 const Environment& base) {
  const auto bin = dir / "bin";
  // The folder comes first: PATH must name a directory that exists, and when it cannot be made no
  // environment is handed out.
  if (auto made = files::ensureFolder(bin, 0700); !made) return std::unexpected(made.error());
  Environment env;
  const auto& common = commonEnv();
  for (const auto& [name, value] : base) {
    const std::string upper = upperASCII(name);
    // Any spelling, such as "Path", is passed over, so the child gets just the one entry set after
    // the loop.
    if (upper == "PATH") continue;
    // The test uses the upper-cased name but the entry keeps its own: "http_proxy" matches
    // HTTP_PROXY and is passed on as "http_proxy". A variable that meets none of the three
    // conditions is dropped without notice.
    if (common.contains(upper) || upper.starts_with("LC_") || upper == "CLAUDE_CONFIG_DIR") env[name] = value;
  }
  env["PATH"] = bin.string();
  return env;
}

std::expected<std::filesystem::path, files::FileError> temporaryFolder() {
  std::filesystem::path folder;
  try {
    folder = files::privateTempFolder() / ("quv-claude-" + ids::uuidUpper());
  } catch (const std::system_error& error) {
    // The path stays empty because no folder name had been formed when the exception came.
    return std::unexpected(files::FileError{error.code().value(), {}, error.what()});
  }
  // mkdir fails if anything already has this name, so an existing folder or link is never taken
  // over.
  if (::mkdir(folder.c_str(), 0700) != 0) {
    // errno is saved at once, since building the path and the message could change it.
    int code = errno;
    return std::unexpected(files::FileError{code, folder, std::string("mkdir: ") + std::strerror(code)});
  }
  ::chmod(folder.c_str(), 0700);  // whatever the umask took away
  return folder;
}

std::expected<void, WrapperError> writePrivate(std::string_view text, const std::filesystem::path& path) {
  if (files::writeAtomically(path, text, 0600)) return {};
  // The message carries the file name alone, which keeps the private folder's path out of it.
  return std::unexpected(WrapperError{"could not write " + path.filename().string()});
}

}  // namespace quv::claude_cli
