// ImagePrep: turns image bytes or an image file into a PreparedImage for a model (PNG, JPEG, GIF or
// WebP, at most 2000 pixels a side and 5 MiB, re-drawn smaller when larger) or for a bug report (JPEG at
// most 1600 pixels a side and 1 MiB, transparency on white). Stateless; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/prepared_image.h"
#include "engine/foundation/tool_context.h"
#include "engine/tools/image_sniff.h"

namespace quv::image_prep {

inline constexpr std::int64_t maxSide = 2000;
inline constexpr std::size_t maxBytes = 5242880;
inline constexpr std::size_t maxInput = 52428800;
inline constexpr std::int64_t estimatedTokens = 1600;
inline constexpr std::int64_t bugMaxSide = 1600;
inline constexpr std::size_t bugMaxBytes = 1048576;
// Largest width × height that is decoded at all, for model and bug-report images alike.
inline constexpr std::int64_t maxPixels = 104857600;
inline constexpr std::array<int, 4> bugQualities = {85, 70, 55, 40};  // JPEG quality in percent
inline constexpr std::array<std::string_view, 5> extensions = {"png", "jpg", "jpeg", "gif", "webp"};
inline constexpr std::array<std::string_view, 3> bugKept = {"png", "jpeg", "webp"};

struct Failure {
  std::string message;
  const std::string& describe() const { return message; }
  friend bool operator==(const Failure&, const Failure&) = default;
};

using Result = std::expected<PreparedImage, Failure>;

// Whether the path's extension, lower-cased, is one of `extensions`.
bool isImagePath(std::string_view path);

// The format and size from the first bytes; nothing for other data.
inline std::optional<ImageHeader> header(std::string_view data) { return image_sniff::header(data); }

// A model image from bytes: sent as it is when inside the limits, else re-drawn and re-encoded.
Result prepare(std::string_view data);
// A model image from a file of at most 50 MiB.
Result prepareFile(const std::filesystem::path& file);

// A bug-report image from bytes.
Result prepareBug(std::string_view data);
// A bug-report image from a path as a tool call gives it, refused when a Read rule covers the path or
// where its links lead.
Result prepareBug(std::string_view path, const ToolContext& context);

}  // namespace quv::image_prep
