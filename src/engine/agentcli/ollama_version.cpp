// The version query of the Ollama wrappers.
#include "engine/agentcli/codex_cli.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/agentcli/private_folder.h"
#include "engine/base/text.h"

namespace quv {

std::expected<std::string, WrapperError> OllamaWrapper::version(const std::string& path,
                                                                const Environment& environment) const {
  // Removed with everything in it however the query ends.
  auto folder = claude_cli::PrivateFolder::make();
  if (!folder) return std::unexpected(folder.error());
  auto env = codex_cli::isolatedEnvironment(folder->path(), environment);
  if (!env) return std::unexpected(WrapperError{env.error().describe()});
  // Without HOME, Codex finds the user's home in the password database and leaves helper links under its
  // ".codex"; with its home in the query's folder nothing of it outlives the query.
  if (*this == codex()) (*env)["CODEX_HOME"] = folder->path().string();
  auto result = claude_cli::run(path, {"--version"}, *env, std::nullopt, std::nullopt, versionTimeoutSeconds, {}, cli);
  if (!result) return std::unexpected(result.error());
  if (result->status != 0) return std::unexpected(WrapperError{name + " wrapper: `" + cli + " --version` failed"});
  return text::repairUTF8(result->output);
}

}  // namespace quv
