/*
 * Fills a table of libarchive function pointers at run time, so that the program starts without
 * the library. `get` is the shared entry: it runs `load` on the fixed file name, which hands the
 * opened library to `table` for the lookups.
 */
#include "core/update/install/archive_library.h"

#include "engine/base/loaded_library.h"

namespace quv {

namespace {

// The names are looked up one after another and judged once at the end, so a caller gets a
// complete table or nothing and need not test single pointers.
std::optional<ArchiveLibrary> table(void* handle, std::string& why) {
  ArchiveLibrary a{};
  LoadedLibrary resolve(handle, why);
  resolve(a.readNew, "archive_read_new");
  resolve(a.readFree, "archive_read_free");
  resolve(a.supportGzip, "archive_read_support_filter_gzip");
  resolve(a.supportTar, "archive_read_support_format_tar");
  resolve(a.readOpen, "archive_read_open");
  resolve(a.nextHeader, "archive_read_next_header");
  resolve(a.dataBlock, "archive_read_data_block");
  resolve(a.errorString, "archive_error_string");
  resolve(a.pathname, "archive_entry_pathname");
  resolve(a.hardlink, "archive_entry_hardlink");
  resolve(a.symlink, "archive_entry_symlink");
  resolve(a.filetype, "archive_entry_filetype");
  resolve(a.perm, "archive_entry_perm");
  if (!resolve.ok()) return std::nullopt;
  return a;
}

}  // namespace

std::optional<ArchiveLibrary> ArchiveLibrary::load(const std::string& file, std::string& why) {
  return LoadedLibrary::load(file, why, table);
}

const ArchiveLibrary* ArchiveLibrary::get() {
  return LoadedLibrary::once<ArchiveLibrary>([](std::string& why) { return load(fileName, why); },
                                             "libarchive cannot be loaded, no update can be installed");
}

}  // namespace quv
