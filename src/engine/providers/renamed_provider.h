// RenamedProvider: forwards every request to another provider under another model name, for an account
// model that the server knows by a different name than the model table shows.
#pragma once

#include <memory>
#include <string>

#include "engine/foundation/model_provider.h"

namespace quv {

class RenamedProvider final : public ModelProvider {
 public:
  RenamedProvider(std::shared_ptr<ModelProvider> base, std::string remote)
      : base(std::move(base)), remote(std::move(remote)) {}

  // The base provider's stream of the request with `model` replaced by `remote`; nothing else changes.
  ProviderStream stream(ModelRequest request) override {
    request.model = remote;
    return base->stream(std::move(request));
  }

  const std::shared_ptr<ModelProvider> base;
  const std::string remote;
};

}  // namespace quv
