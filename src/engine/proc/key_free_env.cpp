#include "engine/proc/key_free_env.h"

#include "engine/foundation/git_safe_env.h"

namespace quv::key_free_env {

Environment withoutKeys(Environment env, std::span<const std::string> settingKeys) {
  for (std::string_view name : ownKeyVariables) env.erase(std::string(name));
  for (const std::string& name : settingKeys) env.erase(name);
  return env;
}

Environment forCommands(Environment env, std::span<const std::string> settingKeys) {
  env = git_safe_env::apply(withoutKeys(std::move(env), settingKeys));
  env["PAGER"] = "cat";
  env["GIT_PAGER"] = "cat";
  env["MANPAGER"] = "cat";
  env["SYSTEMD_PAGER"] = "";
  env["LESS"] = "-FRX";
  // A relative cd goes where the gate judged it would: below the folder, not to a CDPATH entry.
  env.erase("CDPATH");
  return env;
}

}  // namespace quv::key_free_env
