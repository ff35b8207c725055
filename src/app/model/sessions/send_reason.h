// A message sent into a session on someone else's behalf (a paired device, a loop job), who is told why it was
// refused: the reason is the notice only when that very send set one.
#pragma once

#include <optional>
#include <string>

namespace quv::app {

class AppModel;

struct SendAttempt {
  bool sent = false;
  std::optional<std::string> reason;  // a refusal's own notice; none when it gave none
};

SendAttempt sendWithReason(AppModel& model, const std::string& text, const std::string& session);

}  // namespace quv::app
