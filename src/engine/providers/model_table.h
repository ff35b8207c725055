// The model table the app shows and runs: the signed-in account's models merged into the user's own
// rows. An account model at the same address as a row of the same id takes the row's place (and runs
// with the account's key); one whose id a row uses for another address is listed as "quv/<id>".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/providers/quv_model.h"
#include "engine/providers/user_model_row.h"

namespace quv::model_table {

struct Merged {
  std::vector<QuvModel> models;             // the rows' positions first, then the account models appended
  std::vector<std::string> merged;          // ids of account models that took a row's place, in the account's order
  std::optional<std::string> defaultModel;  // translated to the prefixed id when the account's was renamed
  friend bool operator==(const Merged&, const Merged&) = default;
};

// The prefix of an account model listed under a changed id.
inline constexpr std::string_view renamedPrefix = "quv/";

Merged merge(const std::vector<QuvModel>& signIn, const std::vector<UserModelRow>& user,
             const std::optional<std::string>& defaultModel);

}  // namespace quv::model_table
