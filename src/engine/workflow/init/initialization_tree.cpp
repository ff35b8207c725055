/*
 * Checks a repository's files against its initialization record. files() walks the tree once into
 * a set of relative paths, and validateTree() answers its path questions from that set without
 * going back to the disk. validateThrowing() chains decoding, record rules and tree check and
 * stops at the first error; despite its name it hands errors back as values, which validate()
 * turns into a verdict.
 */
#include "engine/workflow/init/initialization_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <system_error>
#include <vector>

#include "engine/workflow/init/initialization_rules.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_python.h"

namespace quv::workflow::WorkflowInitialization {
namespace fs = std::filesystem;

namespace {

// An open folder being listed, with the path below the root that its entries get in front of their names.
struct OpenFolder {
  DIR* dir = nullptr;
  std::string prefix;  // "" for the root, else "a/b/"
  OpenFolder(DIR* d, std::string p) : dir(d), prefix(std::move(p)) {}
  // The source is left with a null stream, so when the vector grows and destroys the old elements,
  // a moved stream is not closed a second time.
  OpenFolder(OpenFolder&& other) noexcept : dir(std::exchange(other.dir, nullptr)), prefix(std::move(other.prefix)) {}
  OpenFolder& operator=(OpenFolder&&) = delete;
  ~OpenFolder() {
    if (dir != nullptr) ::closedir(dir);
  }
};

// The folder `name` in the folder open at `parent`, through a link only when `follow`; nothing when it
// cannot be read.
DIR* openFolder(int parent, const char* name, bool follow = false) {
  // With O_NOFOLLOW the open fails on a link, so an entry that turned into a link after it was
  // listed is not entered either.
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  // On success the stream owns the descriptor; it has to be closed by hand only when no stream was
  // made.
  if (dir == nullptr) ::close(fd);
  return dir;
}

}  // namespace

std::expected<Paths, Code> files(const fs::path& root) {
  std::error_code ec;
  // The error_code overload makes a failed lookup count as "no folder" instead of throwing.
  if (!fs::is_directory(root, ec)) return std::unexpected(Code{"root_missing:" + root.string()});
  std::vector<std::string> listed;
  // Depth first over folder descriptors: the listing's own entry types decide, so only a link costs a stat
  // (to follow it); a folder that cannot be opened is left out, as is everything of a ".git" entry.
  std::vector<OpenFolder> open;
  // The root may be a link, hence the true. If it cannot be opened, the result is an empty set and
  // not an error.
  if (DIR* top = openFolder(AT_FDCWD, root.c_str(), true)) open.emplace_back(top, std::string());
  while (!open.empty()) {
    OpenFolder& folder = open.back();
    errno = 0;
    const dirent* entry = ::readdir(folder.dir);
    if (entry == nullptr) {
      // Popping closes this folder and returns to its parent, whose stream goes on from where it
      // stopped.
      open.pop_back();
      continue;
    }
    const std::string_view name = entry->d_name;
    // Entering "." or ".." would make the walk go round or leave the root.
    if (name == "." || name == ".." || name == ".git") continue;
    const int at = ::dirfd(folder.dir);
    unsigned char type = entry->d_type;
    struct stat st {};
    // Some file systems give no entry type, so it is looked up without following a link. Whatever
    // is neither folder nor link is then listed like a file.
    if (type == DT_UNKNOWN) {
      if (::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
      if (DIR* sub = openFolder(at, entry->d_name)) {
        std::string prefix = folder.prefix;
        // Under the prefix "a/", the folder "b" gets "a/b/", so a file "c" in it is listed as
        // "a/b/c".
        prefix.append(name).push_back('/');
        open.emplace_back(sub, std::move(prefix));  // `folder` is not used after this
      }
      continue;
    }
    // This stat follows the link: it fails for a dangling one, and a link to a folder is skipped;
    // other links are listed under their own name.
    if (type == DT_LNK && (::fstatat(at, entry->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode))) continue;
    std::string path;
    path.reserve(folder.prefix.size() + name.size());
    path.append(folder.prefix).append(name);
    listed.push_back(std::move(path));
  }
  Paths found;
  found.reserve(listed.size());
  for (std::string& path : listed) found.insert(std::move(path));
  return found;
}

std::expected<void, Code> validateTree(const JObject& record, const fs::path& root) {
  auto listed = files(root);
  if (!listed) return std::unexpected(listed.error());
  for (std::string_view path : requiredPaths) {
    if (!listed->contains(std::string(path))) {
      return std::unexpected(Code{"required_target_path_missing:" + std::string(path)});
    }
  }
  for (std::string_view path : sourceAgentVariant) {
    if (listed->contains(std::string(path))) return std::unexpected(Code{"source_agent_variant_leak"});
  }
  std::vector<const std::string*> sorted;
  sorted.reserve(listed->size());
  for (const std::string& path : *listed) sorted.push_back(&path);
  // A hash set has no fixed order, so the paths are sorted to name the same one on each run: of
  // "product/b" and "dist/a", "dist/a" is reported. Pointers spare copying the strings and stay
  // valid because the set is not changed.
  std::ranges::sort(sorted, [](const std::string* a, const std::string* b) { return *a < *b; });
  for (const std::string* path : sorted) {
    for (std::string_view prefix : forbiddenPrefixes) {
      // The first test drops the prefix's slash to catch a file of that very name: "dist/" matches
      // "dist" and "dist/x" but not "distribution".
      if (std::string_view(*path) == prefix.substr(0, prefix.size() - 1) || path->starts_with(prefix)) {
        return std::unexpected(Code{"forbidden_target_path:" + *path});
      }
    }
  }
  // The block is type-checked again because this function can be called without validateRecord()
  // before it.
  auto bootstrap = obj(record, "bootstrap");
  if (!bootstrap) return std::unexpected(bootstrap.error());
  const auto says = [&](std::string_view key) {
    const JV* value = (*bootstrap)[key];
    return value != nullptr && JSONV::truthy(*value);
  };
  // The comparison works both ways: a file the record denies and a file it claims but the tree
  // lacks are both mismatches. A missing member counts as a denial.
  if (listed->contains(std::string(bindingPath)) != says("project_binding_present")) {
    return std::unexpected(Code{"project_binding_readback_mismatch"});
  }
  if (listed->contains(std::string(lockPath)) != says("resolved_lock_present")) {
    return std::unexpected(Code{"resolved_lock_readback_mismatch"});
  }
  return {};
}

std::expected<void, Code> validateThrowing(std::string_view bytes, const std::optional<fs::path>& root) {
  auto decoded = JSONV::decode(bytes);
  if (!decoded) return std::unexpected(Code{decoded.error().description});
  const JObject* record = decoded->object();
  if (record == nullptr) return std::unexpected(Code{"record_object_required"});
  // The rules come before the tree, so a broken record is reported without the disk being read.
  if (auto rules = validateRecord(*record); !rules) return rules;
  if (root) return validateTree(*record, *root);
  return {};
}

Verdict validate(std::string_view bytes, const std::optional<fs::path>& root) {
  const auto outcome = validateThrowing(bytes, root);
  // Without a root, "passed" speaks for the record alone, as no tree was compared.
  if (outcome) return {std::string(passed), {}};
  return {std::string(stateInvalid), outcome.error().description};
}

}  // namespace quv::workflow::WorkflowInitialization
