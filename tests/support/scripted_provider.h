// ScriptedProvider: a model provider that answers each call with the next script of events, sleeps,
// failures and stalls (or with the script a reply makes of the request), and records every request it
// receives. A call beyond the scripts gets an empty, finished stream.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "engine/base/clock.h"
#include "engine/foundation/model_provider.h"

namespace quv::test {

struct ScriptStep {
  struct Sleep {
    Duration duration;
  };
  struct Fail {
    ModelError error;
  };
  struct Stall {};  // waits until the consumer goes away
  std::variant<ProviderEvent, Sleep, Fail, Stall> value;

  ScriptStep(ProviderEvent e) : value(std::move(e)) {}
  ScriptStep(Sleep s) : value(s) {}
  ScriptStep(Fail f) : value(std::move(f)) {}
  ScriptStep(Stall s) : value(s) {}
};
using Script = std::vector<ScriptStep>;
// A script made when the call arrives, from its request.
using Reply = std::function<Script(const ModelRequest&)>;

// Scripts for common answers.
namespace script {
Script text(const std::string& answer, const std::string& stopReason = "end_turn");
Script toolCall(const std::string& id, const std::string& name, const JSONValue& input);
}  // namespace script

class ScriptedProvider final : public ModelProvider {
 public:
  explicit ScriptedProvider(std::vector<Script> scripts = {}, Clock* clock = &Clock::system());
  ~ScriptedProvider() override;

  ProviderStream stream(ModelRequest request) override;
  void add(Script script);
  void add(Reply reply);
  std::vector<ModelRequest> requests() const;

 private:
  mutable std::mutex lock;
  std::vector<Reply> scripts_;
  std::size_t next_ = 0;
  std::vector<ModelRequest> requests_;
  std::vector<std::jthread> workers_;
  Clock* clock_;
};

}  // namespace quv::test
