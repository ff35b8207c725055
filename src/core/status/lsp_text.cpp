#include "core/status/lsp_text.h"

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
  if (servers->empty()) return std::string(off);
  std::string line(on);
  bool first = true;
  for (const auto& [language, server] : *servers) {  // ascending language ids
    if (!first) line += ", ";
    first = false;
    line += language + "(" + server.command + ")";
  }
  if (!running.empty()) line += std::string(runningLabel) + joined(running);
  if (!failed.empty()) line += std::string(failedLabel) + joined(failed);
  return line;
}

std::string problem(std::string_view description) { return std::string(problemPrefix) + std::string(description); }

std::string warning(std::string_view text) { return std::string(warningPrefix) + std::string(text); }

}  // namespace quv::lsp_text
