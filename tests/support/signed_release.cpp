/*
 * Builds release archives in memory and signs checksum lists with the openssl command. Entries
 * describing a tree go through libarchive's writer, which hands its compressed output to a
 * callback that appends to a string. The signer makes one key pair in its temporary folder when
 * constructed, and each later signature reads that key file again. Failed commands and failed
 * archive headers are reported as non-fatal test failures, so the code carries on after them.
 */
#include "support/signed_release.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>

#include "engine/base/base64.h"
#include "support/command_output.h"

namespace quv::test {
namespace {

std::string run(const std::string& command) {
  int status = 0;
  std::string out = commandOutput(command, &status);
  EXPECT_EQ(status, 0) << command;
  return out;
}

// libarchive's write callback: `out` is the string given to archive_write_open. Returning the full
// size tells the writer that everything was taken; a smaller count would make it offer the rest
// again.
la_ssize_t collect(struct archive*, void* out, const void* bytes, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace

// For "1.5.0", VERSION holds "1.5.0" and a line feed, and bin/quv prints "quv 1.5.0". The link's
// target is relative to lib/, where the link itself lies.
std::vector<ArchiveEntry> releaseTree(std::string_view version) {
  return {
      ArchiveEntry::file("VERSION", std::string(version) + "\n"),
      ArchiveEntry::folder("bin"),
      ArchiveEntry::file("bin/quv", "#!/bin/sh\necho quv " + std::string(version) + "\n", 0755),
      ArchiveEntry::file("bin/quv-update-helper", "#!/bin/sh\nexit 0\n", 0755),
      ArchiveEntry::folder("lib"),
      ArchiveEntry::file("lib/libquv-browser.so.1", std::string(4096, 'b')),
      ArchiveEntry::link("lib/libquv-browser.so", "libquv-browser.so.1"),
  };
}

std::string packRelease(const std::vector<ArchiveEntry>& entries) {
  std::string out;
  std::unique_ptr<struct archive, int (*)(struct archive*)> a(archive_write_new(), archive_write_free);
  archive_write_add_filter_gzip(a.get());
  archive_write_set_format_pax_restricted(a.get());
  // A last block size of 1 keeps the output from being padded to a full block.
  archive_write_set_bytes_in_last_block(a.get(), 1);
  EXPECT_EQ(archive_write_open(a.get(), &out, nullptr, collect, nullptr), ARCHIVE_OK);
  for (const ArchiveEntry& item : entries) {
    std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> entry(archive_entry_new(),
                                                                                 archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    archive_entry_set_perm(entry.get(), item.mode);
    // Owner and time are fixed, so the entry headers depend neither on the user running the test
    // nor on the clock.
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    archive_entry_set_mtime(entry.get(), 1'700'000'000, 0);
    switch (item.kind) {
      case ArchiveEntry::Kind::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // The size must be set before the header is written, because the tar header announces how
        // many content bytes follow.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
        break;
      case ArchiveEntry::Kind::folder: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
      case ArchiveEntry::Kind::link:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), item.content.c_str());
        break;
      // A hard link is a regular entry that names another path. It gets no size and no data; its
      // content string is the target.
      case ArchiveEntry::Kind::hardLink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), item.content.c_str());
        break;
      case ArchiveEntry::Kind::fifo: archive_entry_set_filetype(entry.get(), AE_IFIFO); break;
      case ArchiveEntry::Kind::device:
        archive_entry_set_filetype(entry.get(), AE_IFCHR);
        archive_entry_set_rdev(entry.get(), makedev(1, 3));
        break;
    }
    EXPECT_EQ(archive_write_header(a.get(), entry.get()), ARCHIVE_OK) << item.name;
    if (item.kind == ArchiveEntry::Kind::file && !item.content.empty()) {
      archive_write_data(a.get(), item.content.data(), item.content.size());
    }
  }
  // Closing pushes the archive's end and whatever the gzip filter still holds into `out`, so it
  // has to come before the return.
  archive_write_close(a.get());
  return out;
}

ReleaseSigner::ReleaseSigner() {
  const std::string key = (dir_.path() / "release.pem").string();
  run("openssl ecparam -name prime256v1 -genkey -noout -out " + key + " 2>/dev/null");
  publicKey_ = base64::encode(run("openssl pkey -in " + key + " -pubout -outform DER 2>/dev/null"));
}

// Writes the bytes to a file unchanged and signs that file, so the signature covers exactly what
// was passed, line feeds included.
std::string ReleaseSigner::signature(std::string_view bytes) const {
  const auto message = dir_.write("message", bytes);
  const std::string key = (dir_.path() / "release.pem").string();
  return base64::encode(run("openssl dgst -sha256 -sign " + key + " " + message.string() + " 2>/dev/null")) + "\n";
}

SignedFiles ReleaseSigner::sign(const std::vector<std::pair<std::string, std::string>>& files) const {
  const auto folder = dir_.path() / "files";
  // Starts from an empty folder, so that nothing from an earlier call is left among the files.
  std::filesystem::remove_all(folder);
  std::string names;
  for (const auto& [name, content] : files) {
    dir_.write(std::filesystem::path("files") / name, content);
    names += " '" + name + "'";
  }
  SignedFiles out;
  // Running inside the folder makes sha256sum list the names as given, not as full temporary
  // paths. The quotes keep a name with spaces in one piece.
  out.sums = run("cd " + folder.string() + " && sha256sum" + names);
  out.signature = signature(out.sums);
  return out;
}

}  // namespace quv::test
