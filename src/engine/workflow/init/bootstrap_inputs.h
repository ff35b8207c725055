// The seal inputs read from a workflow pack's distribution manifest: the pinned release, revision and
// digest, the consumer surfaces, the bootstrap entry and the two seal schemas, which are files of the pack.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/workflow/init/bootstrap_seal.h"
#include "engine/workflow/pack/workflow_error.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow::WorkflowBootstrap {

// A file of the pack by its path, or nothing.
using PackFile = std::function<std::optional<std::string>(const std::string& path)>;

// The manifest's members in their fixed order, the first fault failing with its message: the three pinned
// texts, the consumer surfaces (sorted by bytes, repeats kept), the project binding with its bootstrap entry,
// its outputs and its two schemas, looked up through `file` and compiled.
std::expected<Inputs, WorkflowError> readInputs(std::string_view manifest, const PackFile& file);

// The inputs of a loaded pack, over its files as the distribution gave them (before corrections), refused
// when the manifest's digest is not the one the pack pins.
std::expected<Inputs, WorkflowError> inputs(const WorkflowPackContent& pack);

// The one text of a pack whose manifest is not the one it pins.
inline constexpr std::string_view kPinMismatch = "팩의 distribution manifest가 팩이 고정한 원본과 다르다";
// The one text of a caller that has no pack to read the inputs from.
inline constexpr std::string_view kNoPackInputs = "팩의 봉인 입력을 읽지 못했다";

}  // namespace quv::workflow::WorkflowBootstrap
