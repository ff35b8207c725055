// The organisation key file: its state at launch, importing a picked file, removing it, and applying the new
// state, which signs out of an organisation sign-in server that is no longer the one in force; and the
// doctor checks' line about a broken file.
#include "app/model/account/account_models.h"
#include "app/model/account/texts/account_texts.h"
#include "app/model/app_model.h"
#include "core/settings/org_key_support.h"

namespace quv::app {

std::vector<std::string> AppModel::orgKeyProblems() const {
  const auto* broken = std::get_if<OrgKeyState::Broken>(&orgKey().value);
  if (broken == nullptr) return {};
  return {std::string(account_texts::orgKeyProblem) + broken->message};
}

OrgKeyState AccountModels::orgKeyState(const BuildSettings& build, WallTime now) {
  return OrgKeyStore(model_.env().paths.dataRoot).state(build, now);
}

std::optional<SignInServer> AccountModels::organization(const OrgKeyState& state) const {
  return model_.state().buildSettings.with(state).organization;
}

std::optional<std::string> AccountModels::importOrgKey(const std::filesystem::path& file) {
  const OrgKeyStore store(model_.env().paths.dataRoot);
  auto imported = store.importFile(file, model_.state().buildSettings, model_.env().clock->now());
  if (!imported) return OrgKeyStore::describe(imported.error());
  replaceOrgKey(std::move(*imported));
  return std::nullopt;
}

void AccountModels::removeOrgKey() {
  const OrgKeyStore store(model_.env().paths.dataRoot);
  auto removed = options_.removeOrgKeyFile ? options_.removeOrgKeyFile(store.url()) : store.remove();
  if (!removed) {
    setNotice(std::string(account_texts::orgKeyRemoveFailed) + removed.error().describe());
    return;
  }
  replaceOrgKey(OrgKeyState{});
}

void AccountModels::replaceOrgKey(OrgKeyState state) {
  const std::optional<SignInServer> old = organization(model_.orgKey());
  model_.setOrgKey(std::move(state));
  model_.topics().remote->remoteSettingsChanged();
  if (old && organization(model_.orgKey()) != old) {
    if (*account && (*account)->server.id == old->id) {
      signOut();
      return;
    }
    // Whatever sign-in the old server still has stored here goes, and the server hears of it; this runs
    // by itself, not behind the dispatch work.
    serverSignOut(makeAccount(*old));
  }
  if (*account) model_.topics().mcp->reloadMCP();
}

}  // namespace quv::app
