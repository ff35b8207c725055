// ModelChoice: which model a session runs with, from the model saved in the session, the app's default
// model and the models the providers offer now, and whether to wait while the model lists still load.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quv::model_choice {

// The saved model when offered, else the default when offered, else the first offered model.
std::optional<std::string> pick(const std::optional<std::string>& saved, const std::optional<std::string>& defaultModel,
                                const std::vector<std::string>& offered);
// True only for a non-empty saved model that is not offered yet while the lists still load.
bool waiting(const std::optional<std::string>& saved, const std::vector<std::string>& offered, bool listsLoading);
// The model to switch a session to after the model lists changed; nothing for no change.
std::optional<std::string> replacement(const std::optional<std::string>& saved,
                                       const std::optional<std::string>& defaultModel,
                                       const std::vector<std::string>& offered, bool listsLoading);

}  // namespace quv::model_choice
