/*
 * Answers init's questions about a working copy by running git and reading its exit status and
 * standard output. The queries go through run, which reports a failure to start git as an error
 * but hands the exit status back untouched, so each query decides which statuses are answers and
 * which are refusals. No state is kept between calls, so they may come in any order.
 */
#include "engine/workflow/init/init_exec_git.h"

#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_git.h"

namespace quv::workflow::WorkflowInit {
namespace {

std::string trimmed(std::string_view text) {
  return std::string(text::trim(text, text::TrimSet::whitespacesAndNewlines));
}

std::unexpected<GitError> refuse(std::string text) { return std::unexpected(GitError(GitFailure{std::move(text)})); }

}  // namespace

std::expected<ExecGit::Run, gitlab::Failure> ExecGit::run(const std::filesystem::path& dir,
                                                           const std::vector<std::string>& args, std::stop_token stop) {
  Environment environment = currentEnvironment();
  // Without optional locks, git status does not take the index lock just to refresh the index,
  // which leaves it free for another git command.
  environment["GIT_OPTIONAL_LOCKS"] = "0";
  environment["LC_ALL"] = "C";
  std::vector<std::string> full{"-C", dir.string()};
  full.insert(full.end(), args.begin(), args.end());
  auto output = gitlab::git(full, std::nullopt, std::move(environment), std::move(stop));
  if (!output) return std::unexpected(output.error());
  return Run{text::repairUTF8(output->out), output->status};
}

GitResult<std::string> ExecGit::topLevel(const std::filesystem::path& dir, std::stop_token stop) const {
  auto ran = run(dir, {"rev-parse", "--show-toplevel"}, std::move(stop));
  if (!ran) return std::unexpected(GitError(ran.error()));
  if (ran->code != 0) return refuse("not a git work tree");
  return trimmed(ran->out);
}

GitResult<std::vector<std::string>> ExecGit::remotes(const std::filesystem::path& dir, std::stop_token stop) const {
  auto ran = run(dir, {"remote"}, std::move(stop));
  if (!ran) return std::unexpected(GitError(ran.error()));
  if (ran->code != 0) return refuse("git remote failed");
  std::vector<std::string> names;
  std::string current;
  for (char c : ran->out) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!current.empty()) names.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next name is
      // gathered.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) names.push_back(std::move(current));
  return names;
}

GitResult<bool> ExecGit::tracked(const std::filesystem::path& dir, const std::string& path, std::stop_token stop) const {
  // The "--" keeps a path that begins with a dash from being read as an option; --error-unmatch
  // makes git exit with 1 for an untracked path instead of printing nothing and exiting with 0.
  auto ran = run(dir, {"ls-files", "--error-unmatch", "--", path}, std::move(stop));
  if (!ran) return std::unexpected(GitError(ran.error()));
  if (ran->code == 0) return true;
  if (ran->code == 1) return false;
  // 128 and the like: git could not answer (no repository, say), which is no "not tracked".
  return refuse("git ls-files failed");
}

GitResult<bool> ExecGit::ignored(const std::filesystem::path& dir, const std::string& path, std::stop_token stop) const {
  auto ran = run(dir, {"check-ignore", "-q", "--", path}, std::move(stop));
  if (!ran) return std::unexpected(GitError(ran.error()));
  if (ran->code == 0) return true;
  if (ran->code == 1) return false;
  return refuse("git check-ignore failed");
}

GitResult<std::string> ExecGit::head(const std::filesystem::path& dir, std::stop_token stop) const {
  auto ran = run(dir, {"rev-parse", "--verify", "-q", "HEAD^{commit}"}, std::move(stop));
  if (!ran) return std::unexpected(GitError(ran.error()));
  // With --verify and -q, a HEAD without a commit ends in a silent non-zero status, so such a
  // status gives the empty string and not an error.
  if (ran->code != 0) return std::string();
  return trimmed(ran->out);
}

GitResult<std::vector<std::string>> ExecGit::changed(const std::filesystem::path& dir, std::stop_token stop) const {
  auto ran = run(dir, {"status", "--porcelain=v1", "-z", "--untracked-files=no"}, std::move(stop));
  if (!ran) return std::unexpected(GitError(ran.error()));
  if (ran->code != 0) return refuse("git status failed");
  return parseChanged(ran->out);
}

// With -z each record ends in NUL and paths are not quoted: "R  new\0old\0 M b\0" splits into "R
// new", "old" and " M b", and gives new and b.
std::vector<std::string> ExecGit::parseChanged(std::string_view output) {
  std::vector<std::string> pieces;
  while (!output.empty()) {
    const std::size_t nul = output.find('\0');
    pieces.emplace_back(output.substr(0, nul));
    if (nul == std::string_view::npos) break;
    output.remove_prefix(nul + 1);
  }
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    // A record is two status letters, a space and the path, so the shortest has four bytes.
    if (piece.size() < 4) continue;
    paths.push_back(piece.substr(3));
    // The source path is a piece of its own without status letters; read as a record, it would
    // lose its first three bytes.
    if (piece[0] == 'R' || piece[0] == 'C') ++i;
  }
  return paths;
}

}  // namespace quv::workflow::WorkflowInit
