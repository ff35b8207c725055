#include "engine/tools/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/base/text.h"
#include "engine/policy/permissions/glob.h"

namespace quv::file_walk {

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

// `folder`/`name` into `out`, whose room is reused.
void joinInto(std::string& out, const std::string& folder, std::string_view name) {
  out.assign(folder);
  if (folder != "/") out += '/';
  out += name;
}

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// A folder's entries, in order: their names (each ended by a NUL, for the calls that take one) and the
// sort keys of names that are not ASCII (an ASCII name is its own key) held in one buffer.
class SortedNames {
 public:
  struct Entry {
    std::uint32_t name = 0, nameSize = 0;
    std::uint32_t key = 0, keySize = 0;
    unsigned char type = DT_UNKNOWN;
  };

  explicit SortedNames(DIR* dir) {
    while (const dirent* d = ::readdir(dir)) {
      std::string_view name(d->d_name);
      if (name.empty() || name.front() == '.') continue;  // hidden, "." and ".." alike
      Entry entry{at(), size(name), at(), size(name), d->d_type};
      bytes_.append(name);
      bytes_ += '\0';
      if (!isASCII(name)) {
        entry.key = at();
        const std::string key = sortKey(name);
        entry.keySize = size(key);
        bytes_ += key;
      }
      entries_.push_back(entry);
    }
    std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
      if (const int order = key(a).compare(key(b)); order != 0) return order < 0;
      return name(a) < name(b);
    });
  }

  const std::vector<Entry>& entries() const { return entries_; }
  std::string_view name(const Entry& e) const { return {bytes_.data() + e.name, e.nameSize}; }
  const char* cName(const Entry& e) const { return bytes_.data() + e.name; }

 private:
  std::string_view key(const Entry& e) const { return {bytes_.data() + e.key, e.keySize}; }
  std::uint32_t at() const { return static_cast<std::uint32_t>(bytes_.size()); }
  static std::uint32_t size(std::string_view text) { return static_cast<std::uint32_t>(text.size()); }

  std::string bytes_;
  std::vector<Entry> entries_;
};

// A folder to visit: its path as walked and the same folder with every link on the way resolved.
struct Folder {
  std::string path;
  std::string real;
};

bool isDenied(const ToolContext& context, const std::string& path, const std::string& real) {
  return context.readDenied(path) || (real != path && context.readDenied(real));
}

// A file of a listing: where its name lies in the listing's names, and whether the listing saw a regular
// file.
struct ListedFile {
  std::uint32_t name = 0, nameSize = 0;
  bool regular = false;
};

// What one folder holds for the walk: its files in order (their names one after another in `names`) and
// its subfolders in order.
struct Listing {
  std::string names;
  std::vector<ListedFile> files;
  std::vector<Folder> folders;
  std::string_view name(const ListedFile& file) const { return {names.data() + file.name, file.nameSize}; }
};

// Lists a folder: everything the walk does there but visiting the files.
Listing list(const Folder& folder, const ToolContext& context) {
  Listing out;
  std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.path.c_str()));
  if (!dir) return out;
  const int fd = ::dirfd(dir.get());
  // Below a folder reached without links, an entry's real path is its path until it is a link itself.
  const bool linked = folder.real != folder.path;
  const SortedNames names(dir.get());
  out.files.reserve(names.entries().size());
  std::string path, real;
  for (const SortedNames::Entry& entry : names.entries()) {
    const std::string_view name = names.name(entry);
    joinInto(path, folder.path, name);
    if (linked) {
      joinInto(real, folder.real, name);
    } else {
      real.clear();
    }
    unsigned char type = entry.type;
    bool regular = type == DT_REG;
    if (type == DT_UNKNOWN) {
      struct stat own {};
      if (::fstatat(fd, names.cName(entry), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(own.st_mode) ? DT_DIR : S_ISLNK(own.st_mode) ? DT_LNK : DT_REG;
      regular = S_ISREG(own.st_mode);
    }
    if (type == DT_LNK) {
      // Links to folders are never followed; a link to anything else counts as a file, judged also
      // by where it leads.
      struct stat target {};
      if (::fstatat(fd, names.cName(entry), &target, 0) != 0) continue;  // dangling
      if (S_ISDIR(target.st_mode)) continue;
      auto resolved = realPath(path);
      if (!resolved) continue;
      real = std::move(*resolved);
    }
    if (isDenied(context, path, real.empty() ? path : real)) continue;
    if (type == DT_DIR) {
      out.folders.push_back(Folder{path, real.empty() ? path : real});
    } else {
      out.files.push_back(ListedFile{static_cast<std::uint32_t>(out.names.size()),
                                     static_cast<std::uint32_t>(name.size()), regular});
      out.names += name;
    }
  }
  return out;
}

// A folder the walk has found and not yet come to.
struct Pending {
  Folder folder;
  // Where the walk comes to it: the place of each folder on the way down among its siblings, from the
  // root's child on. Compared in order, earlier places come first in the walk.
  std::vector<std::uint32_t> place;
  enum class State { waiting, listing, listed } state = State::waiting;
  Listing listing;
  std::vector<std::shared_ptr<Pending>> subfolders;  // of the listing, last first
};

// The subfolders of a folder's listing as folders to come to, the last first: on a stack, the first is
// on top.
std::vector<std::shared_ptr<Pending>> pendingSubfolders(const Pending& folder, const Listing& listing) {
  std::vector<std::shared_ptr<Pending>> out;
  out.reserve(listing.folders.size());
  for (std::size_t i = listing.folders.size(); i-- > 0;) {
    std::vector<std::uint32_t> place = folder.place;
    place.push_back(static_cast<std::uint32_t>(i));
    out.push_back(std::make_shared<Pending>(Pending{listing.folders[i], std::move(place), {}, {}, {}}));
  }
  return out;
}

// Whether the walk comes to `a` after `b`.
bool comesLater(const std::shared_ptr<Pending>& a, const std::shared_ptr<Pending>& b) { return a->place > b->place; }

// Lists folders ahead of the walk on threads of its own, always the one the walk comes to first of those
// found and not begun; the subfolders a thread finds are queued at once, so the threads keep ahead of
// the walk however deep it goes. The walk lists a folder itself when no thread has begun it.
class ListingAhead {
 public:
  ListingAhead(unsigned threads, const ToolContext& context) : context_(context) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
  }
  ~ListingAhead() {
    {
      std::lock_guard guard(lock);
      ending_ = true;
    }
    queued_.notify_all();
    threads_.clear();  // joins
  }

  // The listing of a queued folder, waiting for it if a thread is at it, and its subfolders, queued.
  Listing take(Pending& pending, std::vector<std::shared_ptr<Pending>>& subfolders) {
    std::unique_lock guard(lock);
    if (pending.state == Pending::State::waiting) {
      pending.state = Pending::State::listing;
      guard.unlock();
      Listing listing = list(pending.folder, context_);
      subfolders = pendingSubfolders(pending, listing);
      guard.lock();
      queue(subfolders);
      return listing;
    }
    ++waiting_;
    listed_.wait(guard, [&] { return pending.state == Pending::State::listed; });
    --waiting_;
    // Waiting listers go on once the walk has taken a good part of what is listed, not for each folder.
    const bool crossed = filesAhead_ >= kResumeBelow && filesAhead_ - pending.listing.files.size() < kResumeBelow;
    filesAhead_ -= pending.listing.files.size();
    if (crossed) queued_.notify_all();
    subfolders = std::move(pending.subfolders);
    return std::move(pending.listing);
  }

 private:
  void serve() {
    std::unique_lock guard(lock);
    for (;;) {
      queued_.wait(guard, [&] { return ending_ || (!work_.empty() && filesAhead_ < kMostFilesAhead); });
      if (ending_) return;
      std::pop_heap(work_.begin(), work_.end(), comesLater);
      const std::shared_ptr<Pending> pending = std::move(work_.back());
      work_.pop_back();
      if (pending->state != Pending::State::waiting) continue;
      pending->state = Pending::State::listing;
      guard.unlock();
      Listing listing = list(pending->folder, context_);
      std::vector<std::shared_ptr<Pending>> subfolders = pendingSubfolders(*pending, listing);
      guard.lock();
      filesAhead_ += listing.files.size();
      queue(subfolders);
      pending->listing = std::move(listing);
      pending->subfolders = std::move(subfolders);
      pending->state = Pending::State::listed;
      if (waiting_ > 0) listed_.notify_all();
    }
  }

  // Under the lock: folders to list.
  void queue(const std::vector<std::shared_ptr<Pending>>& folders) {
    for (const std::shared_ptr<Pending>& folder : folders) {
      work_.push_back(folder);
      std::push_heap(work_.begin(), work_.end(), comesLater);
    }
    for (std::size_t i = 0; i < folders.size() && i < threads_.size(); ++i) queued_.notify_one();
  }

  // Listed files the walk has not come to: past this many, listing waits for the walk.
  static constexpr std::size_t kMostFilesAhead = 16384;
  static constexpr std::size_t kResumeBelow = kMostFilesAhead / 4 * 3;

  const ToolContext& context_;
  std::mutex lock;
  std::size_t filesAhead_ = 0;
  int waiting_ = 0;  // the walk, waiting for a listing
  std::condition_variable queued_, listed_;
  std::vector<std::shared_ptr<Pending>> work_;  // a heap: the one the walk comes to first on top
  bool ending_ = false;
  std::vector<std::jthread> threads_;  // last: joined first
};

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

void files(const std::filesystem::path& root, const ToolContext& context, std::stop_token stop, const Visit& keepGoing,
           unsigned listingThreads) {
  const std::string rootPath = root.string();
  const std::size_t cut = rootPath == "/" ? 1 : rootPath.size() + 1;
  std::optional<ListingAhead> ahead;
  if (listingThreads > 0) ahead.emplace(listingThreads, context);

  std::vector<std::shared_ptr<Pending>> stack{
      std::make_shared<Pending>(Pending{Folder{rootPath, realPath(rootPath).value_or(rootPath)}, {}, {}, {}, {}})};
  std::vector<std::shared_ptr<Pending>> found;
  std::string path;  // of the file visited, its room reused
  while (!stack.empty()) {
    const std::shared_ptr<Pending> next = std::move(stack.back());
    stack.pop_back();
    if (stop.stop_requested()) return;

    Listing listing;
    if (ahead) {
      listing = ahead->take(*next, found);
    } else {
      listing = list(next->folder, context);
      found = pendingSubfolders(*next, listing);
    }
    // Subfolders go on the stack last first, so that the first is walked next.
    stack.insert(stack.end(), found.begin(), found.end());
    for (const ListedFile& file : listing.files) {
      joinInto(path, next->folder.path, listing.name(file));
      if (!keepGoing(path, std::string_view(path).substr(cut), file.regular)) return;
    }
  }
}

std::function<bool(std::string_view relative)> nameMatcher(std::string_view pattern) {
  glob::PathGlob whole(pattern);
  std::optional<glob::PathGlob> below;
  if (!pattern.starts_with("**")) below.emplace("**/" + std::string(pattern));
  return [whole = std::move(whole), below = std::move(below)](std::string_view relative) {
    return glob::matches(whole, relative) || (below && glob::matches(*below, relative));
  };
}

}  // namespace quv::file_walk
