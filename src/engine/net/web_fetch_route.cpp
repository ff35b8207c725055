/*
 * Picks one route from the verdict and two flags, testing for a private answer first so that
 * neither flag can lift that refusal.
 */
#include "engine/net/web_fetch_route.h"

namespace quv {

WebFetchRoute WebFetchRoute::decide(const ResolvedTarget::Resolution& resolution, bool proxy, bool canPin) {
  const bool direct = !proxy && canPin;
  if (std::holds_alternative<ResolvedTarget::RefusedPrivate>(resolution)) {
    return {Refuse{std::string(resolvesPrivateText)}};
  }
  if (std::holds_alternative<ResolvedTarget::Unresolved>(resolution)) {
    // Off the direct path a failed local lookup is not final, since a proxy may resolve the name.
    if (direct) return {Refuse{std::string(unresolvedText)}};
    return {Session{}};
  }
  if (direct) return {Pinned{std::get<ResolvedTarget::Pinned>(resolution).target}};
  return {Session{}};
}

}  // namespace quv
