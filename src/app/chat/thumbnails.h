// Thumbnails: the process-wide cache of decoded transcript and attachment images on the main thread, keyed by
// a hash of the whole base64 text (imageKey), so two images never share an entry. Entries may go at any
// time (the cache holds at most kBytes of pixels) and are decoded again when asked for.
#pragma once

#include <QtGui/QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quv::app::thumbnails {

inline constexpr std::size_t kBytes = 64u << 20;

// The decoded image of `base64`, whose imageKey is `key`; nothing when it does not decode (not cached, so
// the next draw tries again).
std::optional<QImage> image(std::uint64_t key, std::string_view base64);
// Decodes since the last reset. Tests only.
std::size_t decodes();
void resetForTesting();

}  // namespace quv::app::thumbnails
