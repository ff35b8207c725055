/*
 * Widens sign-in failures into account failures and turns them back into text or a model error.
 */
#include "engine/account/account_failure.h"

namespace quv {

// The spelled-out return type makes the visitor give the same wider variant for each alternative.
AccountFailure::AccountFailure(SignInFailure failure)
    : value(std::visit([](auto&& e) -> decltype(value) { return std::move(e); }, std::move(failure.value))) {}

bool AccountFailure::isCancellation() const {
  const ModelError* error = std::get_if<ModelError>(&value);
  return error && SignInFailure(*error).isCancellation();
}

std::string AccountFailure::describe() const {
  if (const SecretError* error = secret()) return quv::describe(*error);
  return std::visit(
      [](const auto& e) -> std::string {
        // Already answered above; this branch exists because visit must compile for every
        // alternative.
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, SecretError>) {
          return {};
        } else {
          return e.describe();
        }
      },
      value);
}

ModelError AccountFailure::modelError() const {
  if (const ModelError* error = std::get_if<ModelError>(&value)) return *error;
  return OtherError{"account", describe()};
}

}  // namespace quv
