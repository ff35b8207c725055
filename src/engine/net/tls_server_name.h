// Which host names may be presented and verified as a TLS server name, and the TLS configurator in use,
// which accepts exactly those.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "engine/net/pinned_connection.h"

namespace quv {

namespace tls_server_name_policy {
// The name lower-cased without one trailing dot, when it is 1 to 253 bytes of labels of 1 to 63 bytes
// made of a-z, 0-9 and inner hyphens, and its last label is neither all digits nor begins with "0x"
// (so no address literal passes); else invalidServerName.
std::expected<std::string, PinnedHTTPError> validate(std::string_view serverName);
}  // namespace tls_server_name_policy

class SystemTLSConfigurator final : public TLSConfigurator {
 public:
  std::expected<void, PinnedHTTPError> prepare(std::string_view serverName) const override;
};

}  // namespace quv
