#include "engine/tools/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/text.h"
#include "engine/policy/glob.h"

namespace quv::FileWalk {

namespace {

bool isASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What names are compared by: ASCII as it is (UTF-8 byte order is scalar order), anything else in NFC.
std::string sortKey(std::string_view name) {
  if (isASCII(name)) return std::string(name);
  return text::nfc(text::isValidUTF8(name) ? std::string(name) : text::repairUTF8(name));
}

std::optional<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::string join(const std::string& folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out += folder;
  if (folder != "/") out += '/';
  out += name;
  return out;
}

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Entry {
  std::string name;
  std::string key;
  unsigned char type = DT_UNKNOWN;
};

// A folder to visit: its path as walked and the same folder with every link on the way resolved.
struct Folder {
  std::string path;
  std::string real;
};

bool isDenied(const ToolContext& context, const std::string& path, const std::string& real) {
  return context.readDenied(path) || (real != path && context.readDenied(real));
}

std::vector<Entry> listSorted(DIR* dir) {
  std::vector<Entry> entries;
  while (const dirent* d = ::readdir(dir)) {
    std::string_view name(d->d_name);
    if (name.empty() || name.front() == '.') continue;  // hidden, "." and ".." alike
    entries.push_back(Entry{std::string(name), sortKey(name), d->d_type});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.name < b.name;
  });
  return entries;
}

}  // namespace

bool nameLess(std::string_view a, std::string_view b) {
  if (isASCII(a) && isASCII(b)) return a < b;
  const std::string ka = sortKey(a), kb = sortKey(b);
  if (ka != kb) return ka < kb;
  return a < b;
}

bool denied(const ToolContext& context, const std::string& path) {
  if (context.readDenied(path)) return true;
  const auto real = realPath(path);
  return real && *real != path && context.readDenied(*real);
}

void files(const std::filesystem::path& root, const ToolContext& context, std::stop_token stop,
           const Visit& keepGoing) {
  const std::string rootPath = root.string();
  const std::size_t cut = rootPath == "/" ? 1 : rootPath.size() + 1;
  std::vector<Folder> stack{Folder{rootPath, realPath(rootPath).value_or(rootPath)}};
  std::vector<Folder> subfolders;

  while (!stack.empty()) {
    const Folder folder = std::move(stack.back());
    stack.pop_back();
    if (stop.stop_requested()) return;

    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.path.c_str()));
    if (!dir) continue;
    const int fd = ::dirfd(dir.get());
    subfolders.clear();

    for (Entry& entry : listSorted(dir.get())) {
      std::string path = join(folder.path, entry.name);
      std::string real = join(folder.real, entry.name);
      unsigned char type = entry.type;
      if (type == DT_UNKNOWN) {
        struct stat own {};
        if (::fstatat(fd, entry.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(own.st_mode) ? DT_DIR : S_ISLNK(own.st_mode) ? DT_LNK : DT_REG;
      }
      if (type == DT_LNK) {
        // Links to folders are never followed; a link to anything else counts as a file, judged also
        // by where it leads.
        struct stat target {};
        if (::fstatat(fd, entry.name.c_str(), &target, 0) != 0) continue;  // dangling
        if (S_ISDIR(target.st_mode)) continue;
        auto resolved = realPath(path);
        if (!resolved) continue;
        real = std::move(*resolved);
      }
      if (isDenied(context, path, real)) continue;
      if (type == DT_DIR) {
        subfolders.push_back(Folder{std::move(path), std::move(real)});
        continue;
      }
      const std::string relative = path.substr(cut);
      if (!keepGoing(path, relative)) return;
    }
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) stack.push_back(std::move(*it));
  }
}

std::function<bool(std::string_view relative)> nameMatcher(std::string_view pattern) {
  std::string whole(pattern);
  std::optional<std::string> below;
  if (!pattern.starts_with("**")) below = "**/" + whole;
  return [whole = std::move(whole), below = std::move(below)](std::string_view relative) {
    return Glob::matches(whole, relative) || (below && Glob::matches(*below, relative));
  };
}

}  // namespace quv::FileWalk
