// The organisation key file ("quv-org-key/1"): a signed JSON payload that configures the app for an
// organisation (its sign-in server, account API, update repository, dispatch endpoint, remote link and
// MCP servers). Opening checks the Ed25519 signature against the keys the build trusts and every field;
// every failure is a Problem whose message a user can pass on to an administrator.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/account/sign_in_server.h"
#include "engine/base/clock.h"
#include "engine/json/json_value.h"
#include "engine/mcp/default_mcp.h"

namespace quv {

namespace org_key {

struct Problem {
  std::string message;
  const std::string& describe() const { return message; }
  bool operator==(const Problem&) const = default;
};

}  // namespace org_key

// What an accepted key file says; texts are "" when absent.
struct OrgKeyFile {
  std::string org;
  std::string name;
  std::string authURL;
  std::string clientID;
  std::string scopes;
  std::string apiURL;
  std::string updateURL;
  bool updateAllowInsecure = false;
  std::string dispatchURL;
  bool remoteEnabled = false;
  std::vector<default_mcp::Server> mcp;
  std::string expires;  // as written, "YYYY-MM-DD": the last day (UTC) on which the file is valid
  std::string keyID;    // the key the file was accepted with; "" for a file taken unsigned
  bool operator==(const OrgKeyFile&) const = default;

  // The organisation's sign-in server (id "organization"); `fallbackClientID` is the build's client id,
  // used when the file names none. Messages carry no prefix: the caller adds "org: key file <label>: ".
  std::expected<SignInServer, org_key::Problem> server(std::optional<std::string_view> fallbackClientID) const;
};

namespace org_key {

inline constexpr std::string_view signedFormat = "quv-org-key/1";

// Key id (16 lower-case hex digits) to the raw 32-byte Ed25519 public key.
using TrustedKeys = std::map<std::string, std::string, std::less<>>;

// What becomes of a file when the build trusts no key at all. Refusing is the only safe answer, since the
// file names the sign-in issuer, the update address and servers that get the account token; accepting
// files unchecked is for development builds only.
enum class EmptyTrust { refuse, acceptUnchecked };
// This build's choice: refuse, unless it was configured as a development build.
EmptyTrust buildEmptyTrust();
// This build's trusted key list (comma-separated standard base64 keys); empty unless configured.
std::string_view builtInPublicKeys();

// The trusted set of a key list: pieces split at ",", trimmed of spaces and tabs, empty ones skipped;
// each must be standard base64 of exactly 32 bytes, or the whole list fails.
std::expected<TrustedKeys, Problem> trusted(std::string_view keyList);
// The first 8 bytes of the key's SHA-256 digest as 16 lower-case hex digits.
std::string keyID(std::string_view publicKey);

struct Opened {
  std::string payload;
  std::string keyID;
  bool operator==(const Opened&) const = default;
};
// The payload of a file and the key it was signed with. Messages carry no prefix (load adds it).
std::expected<Opened, Problem> open(std::string_view bytes, const TrustedKeys& keys,
                                    EmptyTrust emptyTrust = buildEmptyTrust());
// The payload's "mcp" member (nullptr when missing): at most 16 servers with valid names and https
// addresses, each name once.
std::expected<std::vector<default_mcp::Server>, Problem> mcpList(const JSONValue* member, std::string_view label);
// Opens, reads and checks a whole file; `label` names it in messages; a file past its "expires" day
// (in UTC) as of `now` is refused.
std::expected<OrgKeyFile, Problem> load(std::string_view bytes, std::string_view label, const TrustedKeys& keys,
                                        WallTime now, EmptyTrust emptyTrust = buildEmptyTrust());

// Whether the updater must refuse an update address: plain http, unless the organisation allows it.
bool updateURLDenied(std::optional<std::string_view> url, bool allowInsecure);
// Whether a transfer may use the address it ended at: http(s) only, and never down from https to http.
bool redirectAllowed(std::string_view requested, std::optional<std::string_view> final);

}  // namespace org_key
}  // namespace quv
