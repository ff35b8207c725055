// WebFetchRoute: how one web-fetch request goes, from the verdict on its host's addresses, whether a proxy
// is configured and whether the transport pins connections: over a pinned connection to the verified
// addresses, over the HTTP session, or not at all.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "engine/net/resolved_target.h"

namespace quv {

struct WebFetchRoute {
  // Connect only to the target's candidates.
  struct Pinned {
    ResolvedTarget target;
    friend bool operator==(const Pinned&, const Pinned&) = default;
  };
  // Do not send; the text is the refusal given to the model.
  struct Refuse {
    std::string text;
    friend bool operator==(const Refuse&, const Refuse&) = default;
  };
  // Send over the HTTP session, which applies the proxy settings.
  struct Session {
    friend bool operator==(const Session&, const Session&) = default;
  };

  std::variant<Pinned, Refuse, Session> value;

  static constexpr std::string_view resolvesPrivateText =
      "refused: the host name resolves to a private address (사설 주소); ask the user to approve it";
  static constexpr std::string_view unresolvedText = "refused: the host name could not be resolved (해석 실패)";

  // A private answer is refused on every path; an unresolved name only when the request would go direct
  // (no proxy and a pinning transport); a verified target is pinned only when direct.
  static WebFetchRoute decide(const ResolvedTarget::Resolution& resolution, bool proxy, bool canPin);

  friend bool operator==(const WebFetchRoute&, const WebFetchRoute&) = default;
};

}  // namespace quv
