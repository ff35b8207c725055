/*
 * Maps a read's status and reachability to a reconnect result; 401 is tested before reachability,
 * so it gives unauthorized even when reached is false, while 404 counts as success.
 */
#include "core/remote/read_retry.h"

namespace quv::read_retry {

ReconnectAttemptResult result(std::optional<int> statusCode, bool reached) {
  if (!statusCode) return reached ? ReconnectAttemptResult::success : ReconnectAttemptResult::failed;
  const int status = *statusCode;
  if (status == 401) return ReconnectAttemptResult::unauthorized;
  if (!reached) return ReconnectAttemptResult::failed;
  if (status >= 500 || status == 408 || status == 429) return ReconnectAttemptResult::failed;
  return ReconnectAttemptResult::success;
}

}  // namespace quv::read_retry
