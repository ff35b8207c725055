/*
 * Chooses a model by exact comparison of names with the offered list, holding no state. `pick`
 * answers what to run with now, while `replacement` answers whether the session's saved choice
 * should change, and leaves it alone while `waiting` holds.
 */
#include "core/workspace/model_choice.h"

#include <algorithm>

namespace quv::model_choice {
namespace {

bool offers(const std::vector<std::string>& offered, const std::optional<std::string>& model) {
  return model && std::find(offered.begin(), offered.end(), *model) != offered.end();
}

std::optional<std::string> defaultOrFirst(const std::optional<std::string>& defaultModel,
                                          const std::vector<std::string>& offered) {
  if (offers(offered, defaultModel)) return defaultModel;
  if (!offered.empty()) return offered.front();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> pick(const std::optional<std::string>& saved, const std::optional<std::string>& defaultModel,
                                const std::vector<std::string>& offered) {
  if (offers(offered, saved)) return saved;
  return defaultOrFirst(defaultModel, offered);
}

bool waiting(const std::optional<std::string>& saved, const std::vector<std::string>& offered, bool listsLoading) {
  return saved && !saved->empty() && listsLoading && !offers(offered, saved);
}

std::optional<std::string> replacement(const std::optional<std::string>& saved,
                                       const std::optional<std::string>& defaultModel,
                                       const std::vector<std::string>& offered, bool listsLoading) {
  // With "b" saved, "c" the default and {a, c} offered, the answer is nothing while the lists load
  // and "c" afterwards. An empty saved name is not waited for, so it is replaced even during
  // loading.
  if (saved && (offers(offered, saved) || waiting(saved, offered, listsLoading))) return std::nullopt;
  auto candidate = defaultOrFirst(defaultModel, offered);
  // Without a saved model any candidate is a change; without a candidate there is nothing to
  // switch to.
  if (!candidate || !saved) return candidate;
  if (*candidate == *saved) return std::nullopt;
  return candidate;
}

}  // namespace quv::model_choice
