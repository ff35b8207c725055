// A first seal cut short. A first seal puts project.yaml in place, then lock.yaml, each with one rename; in
// between, the proven lock waits in `.agent-workflow/.quv-seal-pending`, and the rename that makes lock.yaml
// takes that very file, so the waiting lock is there exactly while the seal is half written. A lone
// project.yaml whose canonical digest the waiting lock names as its binding_digest is that half: the gate reads
// the folder as it was before the seal, and the next writer takes the half back before it seals. A project.yaml
// left alone any other way (a lock.yaml removed by hand) is a partial seal as ever.
//
// The waiting lock's name is no writer's temporary file (".quv-bootstrap-" and a UUID), so the write lock's
// sweep of those leaves it for the writer.
#pragma once

#include <filesystem>
#include <string_view>

namespace quv::workflow::WorkflowBootstrap {

inline constexpr std::string_view pendingName = ".quv-seal-pending";
inline constexpr std::string_view pendingPath = ".agent-workflow/.quv-seal-pending";

// Whether the project.yaml bytes `binding` found in `dir` without a lock.yaml beside them are half of a first
// seal cut short: the waiting lock, a regular file reached without following a link, names their digest.
bool cutShort(const std::filesystem::path& dir, std::string_view binding);

// Puts the seal folder of `dir` back as it was before a first seal that was cut short: the half that
// `cutShort` names goes, then the waiting lock. A waiting lock without such a half just goes. Failures are
// ignored; what is left is judged as it is.
void takeBack(const std::filesystem::path& dir);

}  // namespace quv::workflow::WorkflowBootstrap
