// Organisation key files for the sheets' tests, signed here with OpenSSL by a key the build's information
// dictionary trusts, naming a sign-in server on the rig's fakes; written where the user picks them.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "app/model/account_rig.h"
#include "engine/account/ed25519_keys.h"
#include "engine/account/org_key.h"
#include "engine/base/base64.h"

namespace quv::app {

struct OrgKeyFiles {
  explicit OrgKeyFiles(AccountRig& rig) : rig(rig) {
    if (!rig.t->env.info) rig.t->env.info = InfoDictionary{};
    (*rig.t->env.info)["QuvDesktopOrgPublicKeys"] = base64::encode(key.publicKey());
  }

  // A key file with the payload's members as given (those left empty are left out); `sign` false: unsigned.
  struct Payload {
    std::string org = "acme";
    std::string name;
    std::string expires;
    std::string updateURL;
    std::string dispatchURL;
  };
  std::string file(const Payload& p, bool sign = true) const {
    JSONObject payload{{"org", p.org},
                       {"auth", JSONObject{{"url", rig.oidc.issuer()}, {"client_id", std::string(clientID)}}},
                       {"api", JSONObject{{"url", rig.service.apiURL()}}}};
    if (!p.name.empty()) payload.insert_or_assign("name", JSONValue(p.name));
    if (!p.expires.empty()) payload.insert_or_assign("expires", JSONValue(p.expires));
    if (!p.updateURL.empty()) payload.insert_or_assign("update", JSONValue(JSONObject{{"url", p.updateURL}}));
    if (!p.dispatchURL.empty()) payload.insert_or_assign("dispatch", JSONValue(JSONObject{{"url", p.dispatchURL}}));
    const std::string text = JSONValue(std::move(payload)).jsonString();
    JSONObject out{{"format", "quv-org-key/1"}, {"payload", base64::encode(text)}};
    if (sign) {
      out.insert_or_assign("kid", JSONValue(org_key::keyID(key.publicKey())));
      out.insert_or_assign("sig", JSONValue(base64::encode(key.sign(text))));
    }
    return JSONValue(std::move(out)).jsonString();
  }
  // The file written where the user picks it.
  std::filesystem::path picked(const std::string& bytes, const std::string& name = "picked.json") const {
    const auto path = rig.t->home.path() / name;
    std::ofstream(path, std::ios::trunc) << bytes;
    return path;
  }
  std::filesystem::path stored() const { return rig.t->env.paths.dataRoot / "org-key.json"; }
  std::string storedBytes() const {
    std::ifstream in(stored());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Stores the bytes as the file imported before this launch.
  void imported(const std::string& bytes) const {
    std::filesystem::create_directories(rig.t->env.paths.dataRoot);
    std::ofstream(stored(), std::ios::trunc) << bytes;
  }

  AccountRig& rig;
  test::Ed25519Key key;
};

}  // namespace quv::app
