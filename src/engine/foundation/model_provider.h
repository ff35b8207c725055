// ModelProvider: the interface of every model backend. `stream` returns at once; the work runs on the
// provider's own thread and ends the channel normally or with a ModelError. Dropping the receiver
// cancels the provider's work (its sender's stop token is requested).
#pragma once

#include "engine/base/channel.h"
#include "engine/foundation/model_error.h"
#include "engine/foundation/model_request.h"
#include "engine/foundation/provider_event.h"

namespace quv {

using ProviderStream = Receiver<ProviderEvent, ModelError>;
using ProviderSink = Sender<ProviderEvent, ModelError>;

// The most events a model answer's stream holds for a reader that does not take them; its producer then
// waits (and reads no more of the answer) until the reader does.
inline constexpr std::size_t providerEventBound = 4096;

// The channel of one model answer, holding at most providerEventBound events.
inline std::pair<ProviderSink, ProviderStream> makeProviderChannel() {
  return makeChannel<ProviderEvent, ModelError>(providerEventBound);
}

class ModelProvider {
 public:
  virtual ~ModelProvider() = default;
  // Never blocks and never throws; every failure arrives through the stream.
  virtual ProviderStream stream(ModelRequest request) = 0;
};

// A backend that starts a process or a connection first; `warm` is called before the first stream of a
// conversation with a request built as the first real one will be. Never blocks, never fails.
class WarmableProvider : public ModelProvider {
 public:
  virtual void warm(const ModelRequest& request) = 0;
};

}  // namespace quv
