// ReadTool: the read-only "Read" tool. Shows a window of a text file's lines, numbered, cut at 100,000
// characters; an image file is prepared and shown as an image. Only regular files are read, in pieces,
// so a device, a FIFO or a huge log cannot hang the call or fill memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/tool.h"

namespace quv {

class ReadTool final : public Tool {
 public:
  static constexpr std::int64_t defaultLimit = 2000;
  static constexpr std::size_t maxOutputChars = 100'000;
  static constexpr std::size_t binaryProbe = 8000;

  ToolSpec spec() const override;
  bool isReadOnly() const override { return true; }
  bool parallelSafe() const override { return true; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;
};

}  // namespace quv
