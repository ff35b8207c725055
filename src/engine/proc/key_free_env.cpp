/*
 * Child environments are built by deleting key variables from a copy and then setting fixed values
 * on top. Names noted from settings gather in one mutex-guarded set for the whole process, and
 * withoutKeys takes a fresh copy of that set on each call, so a name noted later affects only
 * environments built after it.
 */
#include "engine/proc/key_free_env.h"

#include <mutex>
#include <set>

#include "engine/foundation/git_safe_env.h"

namespace quv::key_free_env {
namespace {

struct Noted {
  std::mutex lock;
  std::set<std::string> names;
  static Noted& shared() {
    static Noted noted;
    return noted;
  }
};

}  // namespace

void noteSettingKeys(std::span<const std::string> names) {
  Noted& noted = Noted::shared();
  std::lock_guard guard(noted.lock);
  for (const std::string& name : names) {
    if (!name.empty()) noted.names.insert(name);
  }
}

std::vector<std::string> notedSettingKeys() {
  Noted& noted = Noted::shared();
  std::lock_guard guard(noted.lock);
  return {noted.names.begin(), noted.names.end()};
}

void forgetSettingKeys() {
  Noted& noted = Noted::shared();
  std::lock_guard guard(noted.lock);
  noted.names.clear();
}

Environment withoutKeys(Environment env, std::span<const std::string> settingKeys) {
  for (std::string_view name : ownKeyVariables) env.erase(std::string(name));
  for (const std::string& name : notedSettingKeys()) env.erase(name);
  for (const std::string& name : settingKeys) env.erase(name);
  return env;
}

Environment forCommands(Environment env, std::span<const std::string> settingKeys) {
  // Keys are removed first, so git_safe_env::apply receives an environment already free of them;
  // the assignments below replace whatever pager values the caller's environment held.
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
