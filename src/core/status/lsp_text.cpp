/*
 * Words the state of the language servers for the user. Parsing the raw setting decides which of
 * three forms status returns: the problem notice, the fixed text for off, or a line of the
 * configured servers with the running and failed languages after it.
 */
#include "core/status/lsp_text.h"

#include <map>

#include "core/settings/quv_strings.h"
#include "engine/lsp/lsp_config.h"

namespace quv::lsp_text {

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

}  // namespace

std::string status(const JSONValue* setting, const std::vector<std::string>& running,
                   const std::vector<std::string>& failed) {
  auto servers = lsp_config::parse(setting);
  if (!servers) return problem(servers.error().describe());
  // Without configured servers the answer ends here, and the running and failed lists are not
  // looked at.
  if (servers->empty()) return std::string(off);
  std::string line(on);
  bool first = true;
  for (const auto& [language, server] : *servers) {  // ascending language ids
    if (!first) line += ", ";
    first = false;
    // A language "go" with the command "gopls" reads "go(gopls)"; the server's arguments are left
    // out.
    line += language + "(" + server.command + ")";
  }
  if (!running.empty()) line += std::string(runningLabel) + joined(running);
  if (!failed.empty()) line += std::string(failedLabel) + joined(failed);
  return line;
}

std::string problem(std::string_view description) { return std::string(problemPrefix) + std::string(description); }

std::string warning(std::string_view text) { return std::string(warningPrefix) + std::string(text); }

std::string reason(const LSPWarning& warning) {
  const std::map<std::string, std::string> values{
      {"language", warning.language}, {"command", warning.command}, {"error", warning.error}};
  switch (warning.kind) {
    case LSPWarning::Kind::notFound: return QuvStrings::t("desktop.lsp.notFound", values);
    case LSPWarning::Kind::failedToStart: return QuvStrings::t("desktop.lsp.failedToStart", values);
    case LSPWarning::Kind::exited: return QuvStrings::t("desktop.lsp.exited", values);
    case LSPWarning::Kind::streamFailed: return QuvStrings::t("desktop.lsp.streamFailed", values);
  }
  // Reached only by a kind without a case above. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point out a new kind.
  return warning.text;
}

}  // namespace quv::lsp_text
