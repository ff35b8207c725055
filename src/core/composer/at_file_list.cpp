#include "core/composer/at_file_list.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "engine/base/text.h"
#include "engine/tools/regular_file.h"

namespace quv::at_files {
namespace {

// A .gitignore larger than this is read as no rules.
constexpr std::size_t kIgnoreFileMax = 16u << 20;

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

struct Entry {
  std::string name;
  unsigned char type;
};

class Walker {
 public:
  Walker(const Ignore& ignore, std::vector<std::string>& out) : ignore_(ignore), out_(out) {}

  // False once the cap is reached.
  bool walk(const std::string& folder, const std::string& prefix) {
    std::vector<Entry> entries;
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({std::string(name), e->d_type});
      }
      ::closedir(dir);
    } else {
      return true;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : entries) {
      const std::string shown = text::isValidUTF8(entry.name) ? entry.name : text::repairUTF8(entry.name);
      const std::string rel = prefix.empty() ? shown : prefix + "/" + shown;
      unsigned char type = entry.type;
      const bool needsPath = type == DT_UNKNOWN || type == DT_LNK || type == DT_DIR;
      const std::string path = needsPath ? folder + "/" + entry.name : std::string();
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
      }
      if (type == DT_LNK) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (ignore_.match(rel, false)) continue;
        if (!add(rel)) return false;
      } else if (type == DT_DIR) {
        if (isSkipDir(entry.name) || ignore_.match(rel, true)) continue;
        if (!walk(path, rel)) return false;
      } else if (type == DT_REG) {
        if (ignore_.match(rel, false)) continue;
        if (!add(rel)) return false;
      }
      // Sockets, FIFOs and devices are never listed.
    }
    return true;
  }

 private:
  bool add(std::string rel) {
    out_.push_back(std::move(rel));
    return out_.size() < collectionCap;
  }

  const Ignore& ignore_;
  std::vector<std::string>& out_;
};

}  // namespace

bool isSkipDir(std::string_view name) { return std::find(skipDirs.begin(), skipDirs.end(), name) != skipDirs.end(); }

Ignore Ignore::read(const std::filesystem::path& file) {
  const auto bytes = regular_file::readAll(file, kIgnoreFileMax);
  if (!bytes || !text::isValidUTF8(*bytes)) return {};
  Ignore out;
  const std::string_view all = *bytes;
  std::size_t start = 0;
  auto take = [&](std::size_t end) {
    const std::string_view line = text::trim(all.substr(start, end - start), text::TrimSet::spacesAndTabs);
    if (!line.empty() && !line.starts_with('#') && !line.starts_with('!')) out.patterns.emplace_back(line);
  };
  for (std::size_t at = 0; at < all.size();) {
    const text::ScalarAt s = text::scalarAt(all, at);
    if (isLineBreak(s.scalar)) {
      take(at);
      start = at + s.length;
    }
    at += s.length;
  }
  take(all.size());
  return out;
}

bool Ignore::match(std::string_view path, bool dir) const {
  if (patterns.empty()) return false;
  const std::string whole(path);
  const std::size_t slash = whole.rfind('/');
  const std::string last = slash == std::string::npos ? whole : whole.substr(slash + 1);
  for (std::string pattern : patterns) {
    if (pattern.ends_with('/')) {
      pattern.pop_back();
      if (!dir) continue;
    }
    if (pattern.find('/') != std::string::npos) {
      if (pattern.starts_with('/')) pattern.erase(0, 1);
      if (::fnmatch(pattern.c_str(), whole.c_str(), FNM_PATHNAME) == 0) return true;
    } else if (::fnmatch(pattern.c_str(), last.c_str(), FNM_PATHNAME) == 0) {
      return true;
    }
  }
  return false;
}

namespace {

// git's listing as views into its output; a name that is not UTF-8 is kept repaired beside it.
struct GitListing {
  std::string output;
  std::deque<std::string> repaired;
  std::vector<std::string_view> files;
};

std::optional<GitListing> gitListing(const std::filesystem::path& folder, const GitSetup& setup) {
  auto run =
      git({"ls-files", "-z", "--cached", "--others", "--exclude-standard"}, folder, std::nullopt, setup,
          setup.listTimeout);
  if (!run || run->status != 0) return std::nullopt;
  GitListing listing{std::move(run->output), {}, {}};
  const std::string_view output = listing.output;
  // git lists the index in order, so the stages of an unmerged path come one after another, and no path is
  // both in the index and untracked: a name equal to the one before is the only repeat.
  std::string_view previous;
  std::size_t at = 0;
  const auto names = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\0')) + 1;
  listing.files.reserve(std::min(collectionCap, names));
  while (at < output.size() && listing.files.size() < collectionCap) {
    std::size_t end = output.find('\0', at);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view piece = output.substr(at, end - at);
    at = end + 1;
    if (piece.empty() || (!listing.files.empty() && piece == previous)) continue;
    previous = piece;
    if (text::isValidUTF8(piece)) {
      listing.files.push_back(piece);
    } else {
      listing.files.push_back(listing.repaired.emplace_back(text::repairUTF8(piece)));
    }
  }
  return listing;
}

}  // namespace

std::optional<std::vector<std::string>> gitFiles(const std::filesystem::path& folder, const GitSetup& setup) {
  auto listing = gitListing(folder, setup);
  if (!listing) return std::nullopt;
  return std::vector<std::string>(listing->files.begin(), listing->files.end());
}

std::vector<std::string> walkFiles(const std::filesystem::path& folder, const Ignore& ignore) {
  std::vector<std::string> out;
  std::string root = folder.string();
  while (root.size() > 1 && root.ends_with('/')) root.pop_back();
  Walker(ignore, out).walk(root, "");
  return out;
}

std::size_t depth(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
}

WithDirs withDirs(const std::vector<std::string>& files) {
  return withDirs(std::vector<std::string_view>(files.begin(), files.end()));
}

WithDirs withDirs(std::span<const std::string_view> files) {
  // A folder entry is a prefix of a file path up to and including a "/", so views into the files do. A folder
  // in the set has all of its own folders there too, so a file in the folder of the file before adds nothing:
  // listings come mostly in order, where that is most files.
  std::unordered_set<std::string_view> folders;
  // The entries in ranks: the folders at depth 0, the files at depth 0, the folders at depth 1, and so on.
  std::vector<std::vector<std::string_view>> ranks;
  const auto place = [&ranks](std::string_view path, std::size_t depth, bool file) {
    const std::size_t rank = 2 * depth + (file ? 1 : 0);
    if (rank >= ranks.size()) ranks.resize(rank + 1);
    ranks[rank].push_back(path);
  };
  std::string_view lastFolder;
  std::size_t lastDepth = 0;
  for (const std::string_view file : files) {
    const std::size_t last = file.rfind('/');
    if (last == std::string_view::npos || last == 0) {
      place(file, depth(file), true);
      continue;
    }
    // A file in the folder of the file before has its depth (a name that ends in "/" is counted on its own).
    const bool plain = last + 1 < file.size();
    if (plain && file.substr(0, last + 1) == lastFolder) {
      place(file, lastDepth, true);
      continue;
    }
    const std::size_t fileDepth = depth(file);
    place(file, fileDepth, true);
    lastFolder = plain ? file.substr(0, last + 1) : std::string_view();
    lastDepth = fileDepth;
    std::string_view rest = file;
    while (true) {
      const std::size_t slash = rest.rfind('/');
      if (slash == std::string_view::npos || slash == 0) break;
      rest = rest.substr(0, slash);
      if (!folders.insert(file.substr(0, slash + 1)).second) break;
    }
  }
  for (const std::string_view f : folders) place(f, depth(f), false);
  // Only the ranks the kept entries reach are put in byte order (a rank that came in order is only checked), and
  // of the last one only what is kept, selected first in linear time: entries that compare equal are the same text.
  const std::size_t total = folders.size() + files.size();
  const std::size_t keep = std::min(total, maxPaths);
  WithDirs out;
  out.cut = total > maxPaths;
  out.paths.reserve(keep);
  for (std::vector<std::string_view>& rank : ranks) {
    if (out.paths.size() == keep) break;
    const std::size_t room = keep - out.paths.size();
    if (!std::is_sorted(rank.begin(), rank.end())) {
      if (rank.size() > room) {
        std::nth_element(rank.begin(), rank.begin() + static_cast<std::ptrdiff_t>(room), rank.end());
        rank.resize(room);
      }
      std::sort(rank.begin(), rank.end());
    }
    for (std::size_t i = 0; i < std::min(room, rank.size()); ++i) out.paths.emplace_back(rank[i]);
  }
  return out;
}

PathList list(const std::filesystem::path& folder, const GitSetup& setup) {
  // Only the entries kept become strings of their own; the rest stay views into git's output.
  if (const auto listing = gitListing(folder, setup)) {
    WithDirs all = withDirs(listing->files);
    return PathList{std::move(all.paths), all.cut || listing->files.size() >= collectionCap};
  }
  const std::vector<std::string> files = walkFiles(folder, Ignore::read(folder / ".gitignore"));
  WithDirs all = withDirs(files);
  return PathList{std::move(all.paths), all.cut || files.size() >= collectionCap};
}

}  // namespace quv::at_files
