// The updater's install of a release, beside the tools a person would use, in turns with the median of the
// pair-by-pair ratios: verifiedInstall of a signed archive of about 200 MB (its signature, the SHA-256 of every
// byte read, and the unpacking into a new version folder with its links swapped) beside `tar -xzf` of the same
// archive into an empty folder; and the download of that archive over loopback by UpdateDownload::file beside
// `curl -s -o`. Usage: bench_update_install [archive size in MiB, default 200] [folder, default the private
// temporary folder]
#include <archive.h>
#include <archive_entry.h>
#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/update/install/update_download.h"
#include "core/update/install/verified_install.h"
#include "engine/base/files.h"
#include "paired_runs.h"
#include "support/fake_update_repository.h"
#include "support/signed_release.h"

namespace {

namespace fs = std::filesystem;

la_ssize_t collect(struct archive*, void* out, const void* bytes, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
  return static_cast<la_ssize_t>(size);
}

// A release of `mebibytes` of files that compress little (as built programs and libraries do after the
// first few per cent), 4 MiB each, with VERSION and bin/quv.
std::string bigRelease(std::size_t mebibytes) {
  std::string out;
  std::unique_ptr<struct archive, int (*)(struct archive*)> a(archive_write_new(), archive_write_free);
  archive_write_add_filter_gzip(a.get());
  archive_write_set_filter_option(a.get(), "gzip", "compression-level", "1");
  archive_write_set_format_pax_restricted(a.get());
  archive_write_open(a.get(), &out, nullptr, collect, nullptr);
  std::mt19937_64 random(7);
  auto add = [&](const std::string& name, const std::string& content, mode_t mode) {
    std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> e(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(e.get(), name.c_str());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), mode);
    archive_entry_set_size(e.get(), static_cast<la_int64_t>(content.size()));
    archive_write_header(a.get(), e.get());
    archive_write_data(a.get(), content.data(), content.size());
  };
  add("VERSION", "1.5.0\n", 0644);
  add("bin/quv", "#!/bin/sh\n", 0755);
  std::string block(4 << 20, '\0');
  for (std::size_t i = 0; i < mebibytes / 4; ++i) {
    for (std::size_t at = 0; at + 8 <= block.size(); at += 8) {
      const std::uint64_t word = random();
      std::memcpy(block.data() + at, &word, 8);
    }
    add("lib/part-" + std::to_string(i) + ".so", block, 0644);
  }
  archive_write_close(a.get());
  return out;
}

int run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
  const fs::path folder = (argc > 2 ? fs::path(argv[2]) : quv::files::privateTempFolder()) / "update-install-bench";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string name = "quv-linux_1.5.0_x86_64.tar.gz";
  const std::string bytes = bigRelease(mebibytes);
  quv::test::ReleaseSigner signer;
  const auto signedFiles = signer.sign(name, bytes);
  const fs::path archive = folder / name;
  {
    FILE* out = std::fopen(archive.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  const quv::DownloadedRelease release{*quv::AppVersion::parse("1.5.0"), archive, name, signedFiles.sums,
                                       signedFiles.signature};
  const std::vector<std::string> keys{signer.publicKey()};

  // Each round starts from an empty install root (ours) and an empty folder (tar); making them is not timed.
  int round = 0;
  bool installed = true;
  auto fresh = [&](const std::string& what) {
    const fs::path place = folder / (what + std::to_string(round));
    fs::remove_all(place);
    fs::create_directories(place / "versions/1.4.0/bin");
    fs::create_directory_symlink("versions/1.4.0", place / "current");
    return place;
  };
  std::vector<double> ours, reference, ratios;
  constexpr int rounds = 5;
  for (round = 0; round < rounds; ++round) {
    const fs::path root = fresh("root-");
    const fs::path target = fresh("tar-");
    run("sync");
    const auto t0 = std::chrono::steady_clock::now();
    installed = installed && quv::verifiedInstall(quv::InstallLocation{root, "1.4.0"}, release, keys).has_value();
    const auto t1 = std::chrono::steady_clock::now();
    run("tar -xzf '" + archive.string() + "' -C '" + target.string() + "'");
    const auto t2 = std::chrono::steady_clock::now();
    ours.push_back(std::chrono::duration<double>(t1 - t0).count());
    reference.push_back(std::chrono::duration<double>(t2 - t1).count());
    ratios.push_back(ours.back() / reference.back());
    fs::remove_all(root);
    fs::remove_all(target);
  }
  const double archiveMiB = static_cast<double>(bytes.size()) / (1 << 20);
  fmt::print("verified install of a {:.0f} MiB archive\n", archiveMiB);
  fmt::print("  verifiedInstall  {:8.3f} s\n", quv::bench::detail::median(ours));
  fmt::print("  tar -xzf         {:8.3f} s\n", quv::bench::detail::median(reference));
  fmt::print("  ratio ours / tar: {:.2f} (target: at most 1.3)\n", quv::bench::detail::median(ratios));
  fmt::print("  installed: {}\n", installed ? "yes" : "NO");

  // The download over loopback from the fake repository.
  quv::test::FakeUpdateRepository repo;
  const std::string path = quv::test::FakeUpdateRepository::versionPath(false, "1.5.0") + "/" + name;
  repo.put(path, bytes);
  const std::string url = repo.serverURL() + path;
  bool downloaded = true;
  const auto d = quv::bench::pairedMedians(
      rounds, [&] { downloaded = downloaded && quv::UpdateDownload::file(url, folder / "ours.tar.gz").has_value(); },
      [&] { run("curl -s -o '" + (folder / "curl.tar.gz").string() + "' '" + url + "'"); });
  fmt::print("download of {:.0f} MiB over loopback\n", archiveMiB);
  fmt::print("  UpdateDownload::file  {:8.3f} s\n", d.ours);
  fmt::print("  curl -o               {:8.3f} s\n", d.reference);
  fmt::print("  ratio ours / curl: {:.2f} (target: at most 1.5)\n", d.ratio);
  fmt::print("  downloaded: {}\n", downloaded && fs::file_size(folder / "ours.tar.gz") == bytes.size() ? "yes" : "NO");
  fs::remove_all(folder);
  return installed && downloaded ? 0 : 1;
}
