#include "engine/lsp/lsp_signal.h"

#include <memory>
#include <vector>

namespace quv {

namespace {
struct Wake {
  std::stop_source* wake;
  void operator()() const { wake->request_stop(); }
};
}  // namespace

void LSPSignal::waitAny(std::initializer_list<const LSPSignal*> signals, Duration timeout, Clock& clock,
                        std::stop_token stop) {
  // A callback registered on a token that was already stopped runs at once, so a fire that comes before
  // the sleep starts still ends it.
  std::stop_source wake;
  std::vector<std::unique_ptr<std::stop_callback<Wake>>> callbacks;
  callbacks.reserve(signals.size() + 1);
  for (const LSPSignal* signal : signals) {
    callbacks.push_back(std::make_unique<std::stop_callback<Wake>>(signal->source_.get_token(), Wake{&wake}));
  }
  callbacks.push_back(std::make_unique<std::stop_callback<Wake>>(stop, Wake{&wake}));
  if (wake.stop_requested()) return;
  clock.sleepFor(timeout < Duration::zero() ? Duration::zero() : timeout, wake.get_token());
}

}  // namespace quv
