#include "core/composer/at_file_list.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <memory>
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

// git's listing, ranked as it is read: the names as views into blocks of its output that never move, a name
// that is not UTF-8 kept repaired beside them.
class GitListing {
 public:
  // Ranks the names too (for list()), or only collects them.
  explicit GitListing(bool ranked) : ranked_(ranked) {}

  // The next piece of git's output.
  void take(std::string_view piece) {
    if (full()) return;
    const std::size_t lastEnd = piece.rfind('\0');
    if (lastEnd == std::string_view::npos) {
      carry_.append(piece);
      return;
    }
    names(store(carry_, piece.substr(0, lastEnd + 1)));
    carry_.assign(piece.substr(lastEnd + 1));
  }
  // The output ended: a last name without its NUL.
  void finish() {
    if (!full() && !carry_.empty()) names(store(carry_, {}));
    carry_.clear();
  }

  const std::vector<std::string_view>& files() const { return files_; }
  bool full() const { return files_.size() >= collectionCap; }
  WithDirs ranked() { return dirs_.take(); }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;
  };
  static constexpr std::size_t kBlockBytes = 1u << 20;

  // `head` then `tail`, together, in a block where they stay put.
  std::string_view store(std::string_view head, std::string_view tail) {
    const std::size_t need = head.size() + tail.size();
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().size < need) {
      const std::size_t capacity = std::max(need, kBlockBytes);
      blocks_.push_back(Block{std::make_unique<char[]>(capacity), 0, capacity});
    }
    Block& block = blocks_.back();
    char* at = block.bytes.get() + block.size;
    std::copy(head.begin(), head.end(), at);
    std::copy(tail.begin(), tail.end(), at + head.size());
    block.size += need;
    return {at, need};
  }

  // git lists the index in order, so the stages of an unmerged path come one after another, and no path is
  // both in the index and untracked: a name equal to the one before is the only repeat.
  void names(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && !full()) {
      std::size_t end = text.find('\0', at);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view piece = text.substr(at, end - at);
      at = end + 1;
      if (piece.empty() || (!files_.empty() && piece == previous_)) continue;
      previous_ = piece;
      const std::string_view file =
          text::isValidUTF8(piece) ? piece : std::string_view(repaired_.emplace_back(text::repairUTF8(piece)));
      files_.push_back(file);
      if (ranked_) dirs_.add(file);
    }
  }

  const bool ranked_;
  std::deque<Block> blocks_;
  std::string carry_;
  std::deque<std::string> repaired_;
  std::vector<std::string_view> files_;
  std::string_view previous_;
  DirsBuilder dirs_;
};

std::unique_ptr<GitListing> gitListing(const std::filesystem::path& folder, const GitSetup& setup, bool ranked) {
  auto listing = std::make_unique<GitListing>(ranked);
  auto run = git({"ls-files", "-z", "--cached", "--others", "--exclude-standard"}, folder, std::nullopt, setup,
                 setup.listTimeout, [&listing](std::string_view piece) { listing->take(piece); });
  if (!run || run->status != 0) return nullptr;
  listing->finish();
  return listing;
}

}  // namespace

std::optional<std::vector<std::string>> gitFiles(const std::filesystem::path& folder, const GitSetup& setup) {
  const auto listing = gitListing(folder, setup, false);
  if (!listing) return std::nullopt;
  return std::vector<std::string>(listing->files().begin(), listing->files().end());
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
  DirsBuilder dirs;
  for (const std::string_view file : files) dirs.add(file);
  return dirs.take();
}

void DirsBuilder::place(std::string_view path, std::size_t depth, bool file) {
  const std::size_t rank = 2 * depth + (file ? 1 : 0);
  if (rank >= ranks_.size()) ranks_.resize(rank + 1);
  ranks_[rank].push_back(path);
}

// A folder entry is a prefix of a file path up to and including a "/", so views into the files do. A folder in
// the set has all of its own folders there too, so a file in the folder of the file before adds nothing:
// listings come mostly in order, where that is most files.
void DirsBuilder::add(std::string_view file) {
  ++files_;
  const std::size_t last = file.rfind('/');
  if (last == std::string_view::npos || last == 0) {
    place(file, depth(file), true);
    return;
  }
  // A file in the folder of the file before has its depth (a name that ends in "/" is counted on its own).
  const bool plain = last + 1 < file.size();
  if (plain && file.substr(0, last + 1) == lastFolder_) {
    place(file, lastDepth_, true);
    return;
  }
  const std::size_t fileDepth = depth(file);
  place(file, fileDepth, true);
  lastFolder_ = plain ? file.substr(0, last + 1) : std::string_view();
  lastDepth_ = fileDepth;
  std::string_view rest = file;
  while (true) {
    const std::size_t slash = rest.rfind('/');
    if (slash == std::string_view::npos || slash == 0) break;
    rest = rest.substr(0, slash);
    if (!folders_.insert(file.substr(0, slash + 1)).second) break;
  }
}

WithDirs DirsBuilder::take() {
  for (const std::string_view f : folders_) place(f, depth(f), false);
  // Only the ranks the kept entries reach are put in byte order (a rank that came in order is only checked), and
  // of the last one only what is kept, selected first in linear time: entries that compare equal are the same text.
  const std::size_t total = folders_.size() + files_;
  const std::size_t keep = std::min(total, maxPaths);
  WithDirs out;
  out.cut = total > maxPaths;
  out.paths.reserve(keep);
  for (std::vector<std::string_view>& rank : ranks_) {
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
  *this = DirsBuilder();
  return out;
}

PathList list(const std::filesystem::path& folder, const GitSetup& setup) {
  // Only the entries kept become strings of their own; the rest stay views into git's output.
  if (const auto listing = gitListing(folder, setup, true)) {
    WithDirs all = listing->ranked();
    return PathList{std::move(all.paths), all.cut || listing->full()};
  }
  const std::vector<std::string> files = walkFiles(folder, Ignore::read(folder / ".gitignore"));
  WithDirs all = withDirs(files);
  return PathList{std::move(all.paths), all.cut || files.size() >= collectionCap};
}

}  // namespace quv::at_files
