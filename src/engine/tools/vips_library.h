// VipsLibrary: libvips, loaded when an image is first prepared rather than linked: it brings about a hundred
// libraries of its own, and most launches never prepare an image. The table holds the few functions the
// image code calls, with libvips' own types (its headers are compiled against, the library is not linked).
#pragma once

#include <vips/vips.h>

#include <optional>
#include <string>

namespace quv {

struct VipsLibrary {
  decltype(&::vips_error_clear) errorClear;
  decltype(&::vips_image_new_from_buffer) imageNewFromBuffer;
  decltype(&::vips_avg) avg;
  decltype(&::vips_thumbnail_buffer) thumbnailBuffer;
  decltype(&::vips_colourspace) colourspace;
  decltype(&::vips_cast_uchar) castUchar;
  decltype(&::vips_image_get_format) imageGetFormat;
  decltype(&::vips_image_get_width) imageGetWidth;
  decltype(&::vips_image_get_height) imageGetHeight;
  decltype(&::vips_image_copy_memory) imageCopyMemory;
  decltype(&::vips_image_hasalpha) imageHasalpha;
  decltype(&::vips_array_double_newv) arrayDoubleNewv;
  decltype(&::vips_area_unref) areaUnref;
  decltype(&::vips_flatten) flatten;
  decltype(&::vips_jpegsave_buffer) jpegsaveBuffer;
  decltype(&::vips_pngsave_buffer) pngsaveBuffer;
  decltype(&::g_object_ref) objectRef;
  decltype(&::g_object_unref) objectUnref;
  decltype(&::g_free) free;

  // The library's file name for the ABI of the headers compiled against ("libvips.so.42").
  static std::string fileName();

  // libvips, loaded from fileName() and started for this process on the first call: no operation cache
  // (loads from memory buffers must never be answered from it), only the loaders meant for untrusted input,
  // and one worker per pipeline (with more, a decoding error in one tile is sometimes lost and a truncated
  // image passes for whole). Nothing when it cannot be loaded or started, said once on the standard error.
  // Safe from any thread.
  static const VipsLibrary* get();

  // The table of `file`, loaded (and left loaded: libvips cannot be unloaded safely) but not started;
  // nothing, and `why` set, when it cannot be loaded or lacks one of the functions.
  static std::optional<VipsLibrary> load(const std::string& file, std::string& why);
};

}  // namespace quv
