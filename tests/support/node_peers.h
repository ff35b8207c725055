// Running the npm peers (scripts/test-peers installs tests/peers/package.json and copies the node scripts of
// tests/peers into QUV_PEERS_DIR, outside the checkout): whether a package is there, and the whole output of a
// node script run from that folder.
#pragma once

#include <filesystem>
#include <string>

#include "support/command_output.h"

namespace quv::test {

inline std::filesystem::path peersFolder() { return std::filesystem::path(QUV_PEERS_DIR); }

inline bool peerInstalled(const std::string& package) {
  return std::filesystem::exists(peersFolder() / "node_modules" / package / "package.json");
}

// Runs `node <arguments>` in the peers folder; stdout and stderr together.
inline std::string runNode(const std::string& arguments) {
  const std::string command = "cd '" + peersFolder().string() + "' && node " + arguments + " 2>&1";
  return commandOutput(command);
}

}  // namespace quv::test
