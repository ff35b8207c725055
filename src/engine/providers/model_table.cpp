/*
 * Starts from the user's rows in their order and places each account model by id and address: in a
 * matching row's place, or appended under its own or a prefixed id, or not at all when that id is
 * taken. merge checks against the growing result list, so an account model also meets the ones
 * placed before it. Changed ids are remembered and used last, to translate the default model.
 */
#include "engine/providers/model_table.h"

#include <algorithm>
#include <map>

namespace quv::model_table {

namespace {

// The account's entry completed from the row it replaces, where the account says nothing; the user's
// vision setting wins over the account's.
QuvModel completed(QuvModel account, const QuvModel& row) {
  // The window and its source change together, so an inherited size is reported as coming from the
  // settings.
  if (!account.contextWindow && row.contextWindow) {
    account.contextWindow = row.contextWindow;
    account.windowSource = WindowSource::settings;
  }
  if (!account.autoCompactTokens) account.autoCompactTokens = row.autoCompactTokens;
  if (row.vision) account.vision = row.vision;
  if (!account.pricing) account.pricing = row.pricing;
  return account;
}

}  // namespace

Merged merge(const std::vector<QuvModel>& signIn, const std::vector<UserModelRow>& user,
             const std::optional<std::string>& defaultModel) {
  Merged out;
  for (const UserModelRow& row : user) out.models.push_back(QuvModel::fromRow(row));
  std::map<std::string, std::string, std::less<>> renamed;

  auto hasId = [&](std::string_view id) {
    return std::ranges::any_of(out.models, [&](const QuvModel& m) { return m.id == id; });
  };
  for (const QuvModel& account : signIn) {
    auto row = std::ranges::find_if(out.models, [&](const QuvModel& m) { return m.id == account.id && !m.isSignIn(); });
    if (row == out.models.end()) {
      if (!hasId(account.id)) out.models.push_back(account);
      continue;
    }
    if (UserModelRow::trimmed(row->endpoint.baseURL) == UserModelRow::trimmed(account.endpoint.baseURL)) {
      *row = completed(account, *row);
      out.merged.push_back(account.id);
      continue;
    }
    const std::string prefixed = std::string(renamedPrefix) + account.id;
    if (hasId(prefixed)) continue;
    QuvModel listed = account;
    // The account's own id stays in remote, since the listed id now carries the prefix: "m" is
    // listed as "quv/m" with remote "m".
    listed.remote = account.id;
    listed.id = prefixed;
    renamed.try_emplace(account.id, prefixed);
    out.models.push_back(std::move(listed));
  }

  if (defaultModel) {
    auto it = renamed.find(*defaultModel);
    out.defaultModel = it == renamed.end() ? *defaultModel : it->second;
  }
  return out;
}

}  // namespace quv::model_table
