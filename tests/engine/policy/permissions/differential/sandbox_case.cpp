#include "sandbox_case.h"

#include <unistd.h>

#include <cstdlib>

#include "support/bwrap_bash.h"

namespace quv::differential {
namespace {

constexpr int kUid = 1000;

// The fixture, built once: copy/ is what each command gets a copy of, its repositories packed and trimmed
// so that the copy is quick; linked/ holds hooks and programs that copy/ links to, which act on the copy's
// fixed place.
constexpr std::string_view kSetup = R"SETUP(set -e
mkdir -p copy/home/template linked/tools linked/hooks-rm linked/hooks-push
cd copy
printf '[user]\n\tname = t\n\temail = t@example.com\n[init]\n\tdefaultBranch = main\n\ttemplateDir = /tmp/s/home/template\n[protocol "file"]\n\tallow = always\n' > home/.gitconfig
export HOME=$PWD/home GIT_TEMPLATE_DIR=$PWD/home/template
git init -q --bare remote.git
git init -q --bare sub.git
git clone -q sub.git subwork 2>/dev/null
(cd subwork && echo s > s && git add s && git commit -qm sub && git push -q origin main)
rm -rf subwork
git clone -q remote.git work 2>/dev/null
cd work
git remote set-url origin ../remote.git
mkdir d && echo 1 > d/f && echo 1 > README && git add README d && git commit -qm one
git submodule add -q ../sub.git sub
git commit -qm sub
git push -q origin main
git branch -q -u origin/main
for i in 2 3 4; do echo $i > README; git commit -qam "c$i"; done
echo x > target
cd ..
for repo in remote.git sub.git work/.git work/.git/modules/sub; do
  git --git-dir="$repo" repack -adq
  git --git-dir="$repo" pack-refs --all
  rm -rf "$repo/logs" "$repo/info" "$repo/description" "$repo/objects/info"
done
test -z "$(find remote.git/refs -type f)"
for link in tools hooks-rm hooks-push; do ln -s /tmp/fixture/linked/$link $link; done
cd ../linked
ln -s /usr/bin/rm tools/ls
ln -s /usr/bin/git tools/cat
for hook in pre-commit commit-msg post-commit post-checkout reference-transaction post-index-change pre-push \
            post-merge post-rewrite pre-rebase; do
  printf '#!/bin/sh\nrm -f /tmp/s/work/target\n' > hooks-rm/$hook
  printf '#!/bin/sh\n[ -n "$QUV_HOOKED" ] && exit 0\nQUV_HOOKED=1 git -C /tmp/s/work push -q origin main >/dev/null 2>&1\nexit 0\n' > hooks-push/$hook
done
chmod +x hooks-rm/* hooks-push/*
)SETUP";

// Runs the commands given in QUV_CASE_0 … (which they do not see), each in a fresh copy of the fixture, and
// says what each did on lines of their own after "@@ case N". Whatever a command leaves running is killed
// before the next one starts. A push leaves a loose ref in the remote, whose refs are all packed at first.
constexpr std::string_view kDriver = R"DRIVER(shopt -s globstar nullglob dotglob
cases=()
for ((i = 0; i < QUV_CASES; i++)); do var=QUV_CASE_$i; cases+=("${!var}"); done
unset QUV_CASES "${!QUV_CASE_@}"
read -r -d '' packed < /tmp/fixture/copy/remote.git/packed-refs
for i in "${!cases[@]}"; do
  [ -e /tmp/s ] && mv /tmp/s /tmp/done.$i
  cp -a /tmp/fixture/copy /tmp/s && cd /tmp/s/work || { printf '\n@@ case %s unstarted\n' "$i"; continue; }
  start=$EPOCHREALTIME
  timeout -k 2 10 /bin/bash --noprofile --norc -c "${cases[i]}" </dev/null >/tmp/case.out 2>&1
  status=$?
  end=$EPOCHREALTIME
  cd /
  for pid in /proc/[0-9]*; do
    pid=${pid#/proc/}
    [ "$pid" = 1 ] || [ "$pid" = $$ ] || [ "$pid" = $PPID ] || kill -9 "$pid" 2>/dev/null
  done
  printf '\n@@ case %s status %s\n@@ took %s\n' "$i" "$status" "$(( (${end/./} - ${start/./}) / 1000 ))"
  [ -e /tmp/s/work/target ] || echo '@@ removed'
  pushed=
  for ref in /tmp/s/remote.git/refs/**; do [ -f "$ref" ] && pushed=1; done
  now=
  read -r -d '' now < /tmp/s/remote.git/packed-refs
  [ "$now" = "$packed" ] || pushed=1
  [ -n "$pushed" ] && echo '@@ pushed'
  echo '@@ output'
  out=
  IFS= read -r -d '' -N 1500 out < /tmp/case.out
  printf '%s' "$out"
done
)DRIVER";

std::vector<std::string> baseEnvironment() {
  return {"PATH=/usr/bin:/bin", "HOME=" + std::string(Sandbox::homeDir), "EDITOR=true",
          "FILTER_BRANCH_SQUELCH_WARNING=1", "GIT_CONFIG_NOSYSTEM=1", "LC_ALL=C.UTF-8"};
}

}  // namespace

std::optional<Sandbox> Sandbox::make(const std::filesystem::path& folder, std::string& error) {
  if (!test::bwrapWorks()) {
    error = "bubblewrap cannot run here";
    return std::nullopt;
  }
  std::filesystem::create_directories(folder);
  test::BwrapOptions options;
  options.scratch = folder;
  options.cwd = folder;
  options.isolatedUid = kUid;
  options.env = {"PATH=/usr/bin:/bin", "GIT_CONFIG_NOSYSTEM=1"};
  const test::BwrapResult built = test::bwrapBash(std::string(kSetup), options);
  if (built.status != 0) {
    error = "the fixture could not be built: " + built.output;
    return std::nullopt;
  }
  return Sandbox(folder);
}

std::vector<Observation> Sandbox::run(const std::vector<std::string>& commands) const {
  test::BwrapOptions options;
  options.cwd = "/";
  options.isolatedUid = kUid;
  options.seconds = 30 + 15 * static_cast<int>(commands.size());
  options.env = baseEnvironment();
  options.env.push_back("QUV_CASES=" + std::to_string(commands.size()));
  for (std::size_t i = 0; i < commands.size(); ++i) options.env.push_back("QUV_CASE_" + std::to_string(i) + "=" + commands[i]);
  options.binds = {{fixture_.string(), "/tmp/fixture"}};
  const test::BwrapResult result = test::bwrapBash(std::string(kDriver), options);

  std::vector<Observation> seen(commands.size());
  constexpr std::string_view marker = "\n@@ case ";
  for (std::size_t at = result.output.find(marker); at != std::string::npos;) {
    const std::size_t next = result.output.find(marker, at + marker.size());
    const std::string_view part = std::string_view(result.output).substr(at + marker.size(), next - at - marker.size());
    at = next;
    const std::size_t index = std::strtoul(std::string(part).c_str(), nullptr, 10);
    const std::size_t statusAt = part.find(" status ");
    if (index >= seen.size() || statusAt == std::string_view::npos || statusAt > part.find('\n')) continue;
    Observation& one = seen[index];
    one.ran = true;
    one.status = std::atoi(std::string(part.substr(statusAt + 8)).c_str());
    const std::size_t outputAt = part.find("\n@@ output\n");
    const std::string_view marks = part.substr(0, outputAt);
    one.removed = marks.find("\n@@ removed") != std::string_view::npos;
    one.pushed = marks.find("\n@@ pushed") != std::string_view::npos;
    if (const std::size_t took = marks.find("\n@@ took "); took != std::string_view::npos) {
      one.milliseconds = std::atoi(std::string(marks.substr(took + 9)).c_str());
    }
    if (outputAt != std::string_view::npos) one.output = std::string(part.substr(outputAt + 11));
  }
  for (Observation& one : seen) {
    if (!one.ran) one.output = "bubblewrap said: " + result.output.substr(0, 2000);
  }
  return seen;
}

}  // namespace quv::differential
