/*
 * Sorts a failed transfer by its curl code, with a cancelled one never counted as a lost network.
 */
#include "engine/net/lost_network.h"

#include <curl/curl.h>

namespace quv::net {

bool lostNetwork(const TransportFailure& failure) {
  switch (failure.code) {
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return failure.kind != TransportFailure::Kind::canceled;
    default:
      return false;
  }
}

}  // namespace quv::net
