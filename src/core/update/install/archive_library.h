// ArchiveLibrary: libarchive, loaded when the first release archive is unpacked rather than linked: it brings
// libxml2, nettle and a compressor library for every format it knows, and only an install needs it. The table
// holds the reading functions the install calls, with libarchive's own types (its headers are compiled
// against, the library is not linked).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <optional>
#include <string>

namespace quv {

struct ArchiveLibrary {
  decltype(&::archive_read_new) readNew;
  decltype(&::archive_read_free) readFree;
  decltype(&::archive_read_support_filter_gzip) supportGzip;
  decltype(&::archive_read_support_format_tar) supportTar;
  decltype(&::archive_read_open) readOpen;
  decltype(&::archive_read_next_header) nextHeader;
  decltype(&::archive_read_data_block) dataBlock;
  decltype(&::archive_error_string) errorString;
  decltype(&::archive_entry_pathname) pathname;
  decltype(&::archive_entry_hardlink) hardlink;
  decltype(&::archive_entry_symlink) symlink;
  decltype(&::archive_entry_filetype) filetype;
  decltype(&::archive_entry_perm) perm;

  // The library's file name for the ABI of the headers compiled against.
  static constexpr const char* fileName = "libarchive.so.13";

  // libarchive, loaded from fileName on the first call. Nothing when it cannot be loaded, said once on the
  // standard error: then no update can be installed. Safe from any thread.
  static const ArchiveLibrary* get();
  // The table of `file`, loaded (and left loaded); nothing, and `why` set, when it cannot be loaded or lacks
  // one of the functions.
  static std::optional<ArchiveLibrary> load(const std::string& file, std::string& why);
};

}  // namespace quv
