// UsageTap: a model provider that passes another provider's events on unchanged and in order, and reports
// every usage event to a callback before handing it on. Dropping the tapped stream cancels the base's.
#pragma once

#include <functional>
#include <memory>

#include "engine/foundation/model_provider.h"

namespace quv::goals {

class UsageTap final : public ModelProvider {
 public:
  // `onUsage` is called on the thread that reads the base stream; it must be safe from any thread.
  UsageTap(std::shared_ptr<ModelProvider> base, std::function<void(const Usage&)> onUsage)
      : base_(std::move(base)), onUsage_(std::move(onUsage)) {}
  ProviderStream stream(ModelRequest request) override;

 private:
  std::shared_ptr<ModelProvider> base_;
  std::function<void(const Usage&)> onUsage_;
};

}  // namespace quv::goals
