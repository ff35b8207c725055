/*
 * Binds libvips at run time by looking its functions up by name, and starts it for the process.
 * `get` opens the library, fills the table of image functions and then runs `start`, handing the
 * table out only when all three succeed. `load` stops after the table, so its caller gets
 * functions of a library nobody has started. A failing step leaves its reason in the `why` string
 * passed down to it.
 */
#include "engine/tools/vips_library.h"

#include "engine/base/loaded_library.h"

namespace quv {

namespace {

// The functions that start the library for the process, used once.
struct VipsStart {
  decltype(&::vips_version) version;
  decltype(&::vips_init) init;
  decltype(&::vips_cache_set_max) cacheSetMax;
  decltype(&::vips_cache_set_max_mem) cacheSetMaxMem;
  decltype(&::vips_concurrency_set) concurrencySet;
  decltype(&::vips_block_untrusted_set) blockUntrustedSet;
};

// All lookups report to one `resolve`, so a single missing name discards the whole table and
// callers need not test its pointers one by one.
std::optional<VipsLibrary> table(void* handle, std::string& why) {
  VipsLibrary v{};
  LoadedLibrary resolve(handle, why);
  resolve(v.errorClear, "vips_error_clear");
  resolve(v.imageNewFromBuffer, "vips_image_new_from_buffer");
  resolve(v.avg, "vips_avg");
  resolve(v.thumbnailBuffer, "vips_thumbnail_buffer");
  resolve(v.colourspace, "vips_colourspace");
  resolve(v.castUchar, "vips_cast_uchar");
  resolve(v.imageGetFormat, "vips_image_get_format");
  resolve(v.imageGetWidth, "vips_image_get_width");
  resolve(v.imageGetHeight, "vips_image_get_height");
  resolve(v.imageCopyMemory, "vips_image_copy_memory");
  resolve(v.imageHasalpha, "vips_image_hasalpha");
  resolve(v.arrayDoubleNewv, "vips_array_double_newv");
  resolve(v.areaUnref, "vips_area_unref");
  resolve(v.flatten, "vips_flatten");
  resolve(v.jpegsaveBuffer, "vips_jpegsave_buffer");
  resolve(v.pngsaveBuffer, "vips_pngsave_buffer");
  // GObject's, reached through libvips, which links it.
  resolve(v.objectRef, "g_object_ref");
  resolve(v.objectUnref, "g_object_unref");
  resolve(v.free, "g_free");
  if (!resolve.ok()) return std::nullopt;
  return v;
}

// Starts the library as VIPS_INIT does, refusing one of another ABI than the headers'.
bool start(void* handle, std::string& why) {
  VipsStart s{};
  LoadedLibrary resolve(handle, why);
  resolve(s.version, "vips_version");
  resolve(s.init, "vips_init");
  resolve(s.cacheSetMax, "vips_cache_set_max");
  resolve(s.cacheSetMaxMem, "vips_cache_set_max_mem");
  resolve(s.concurrencySet, "vips_concurrency_set");
  resolve(s.blockUntrustedSet, "vips_block_untrusted_set");
  if (!resolve.ok()) return false;
  // Selectors 3 and 5 of vips_version are the libtool "current" and "age" numbers; their
  // difference is the ABI number in the file name, so current 60 with age 18 gives 42. The check
  // precedes vips_init, so a library with other structure layouts is never initialised.
  if (s.version(3) - s.version(5) != VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE) {
    why = "ABI mismatch";
    return false;
  }
  if (s.init("quv") != 0) {
    why = "it cannot be started";
    return false;
  }
  s.cacheSetMax(0);
  s.cacheSetMaxMem(0);
  s.concurrencySet(1);
  // Blocking works on the operation classes that vips_init registers, so it has to come after it.
  s.blockUntrustedSet(TRUE);
  return true;
}

}  // namespace

std::string VipsLibrary::fileName() {
  return "libvips.so." + std::to_string(VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE);
}

std::optional<VipsLibrary> VipsLibrary::load(const std::string& file, std::string& why) {
  return LoadedLibrary::load(file, why, table);
}

const VipsLibrary* VipsLibrary::get() {
  auto make = [](std::string& why) -> std::optional<VipsLibrary> {
    void* handle = LoadedLibrary::open(fileName(), why);
    std::optional<VipsLibrary> loaded = handle != nullptr ? table(handle, why) : std::nullopt;
    // A library that opened but did not start yields nothing, not a table of functions that would
    // run uninitialised.
    if (loaded && !start(handle, why)) loaded.reset();
    return loaded;
  };
  return LoadedLibrary::once<VipsLibrary>(make, "libvips cannot be loaded, images cannot be prepared");
}

}  // namespace quv
