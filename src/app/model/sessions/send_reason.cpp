/*
 * Sends a message while counting notice changes, to find a refusal's reason.
 */
#include "app/model/sessions/send_reason.h"

#include "app/model/app_model.h"

namespace quv::app {

SendAttempt sendWithReason(AppModel& model, const std::string& text, const std::string& session) {
  int noticeChanges = 0;
  const auto counting = QObject::connect(&model.publisher(), &Publisher::changed, &model, [&](Field field) {
    if (field.is(SessionsField::notice)) ++noticeChanges;
  });
  const bool sent = model.send(text, {}, {}, session, {});
  // The lambda refers to the local counter, so the connection must not outlive this call.
  QObject::disconnect(counting);
  if (sent) return {true, std::nullopt};
  const std::optional<std::string>& notice = *model.state().notice;
  // A notice left from before the send leaves the count at 0 and is not reported.
  if (noticeChanges > 0 && notice && !notice->empty()) return {false, *notice};
  return {false, std::nullopt};
}

}  // namespace quv::app
