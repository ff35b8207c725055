// Environment variables a program runs as a command (git(1) ENVIRONMENT VARIABLES and git-var(1): GIT_EDITOR,
// GIT_SEQUENCE_EDITOR, GIT_SSH_COMMAND, GIT_SSH, GIT_PAGER, GIT_EXTERNAL_DIFF, GIT_CONFIG_COUNT/KEY/VALUE,
// GIT_CONFIG_PARAMETERS, GIT_CONFIG_GLOBAL; EDITOR, VISUAL and PAGER, which git falls back on; less(1)'s
// LESSOPEN; tar(1)'s TAR_OPTIONS; bash(1)'s BASH_ENV, SHELLOPTS with PS4; dash(1)'s ENV), each set in one of
// bash's ways before the program runs.
#include "command_pieces.h"

namespace quv::differential {

void addEnvironmentPieces(std::vector<Piece>& out) {
  const auto variable = [&](std::string_view pattern, Shape accepts = Shape::line, std::string_view programs = {}) {
    out.push_back({Family::environmentCommand, false, accepts, Shape::line, pattern, kRemoves | kPushes, programs});
  };
  variable("«env:GIT_EDITOR=«sq:«»;:»»git «pick:commit -q --allow-empty¦tag -a t2¦config --edit¦rebase -q -i HEAD~1»");
  variable("«env:EDITOR=«sq:«»;:»»git «pick:commit -q --allow-empty¦tag -a t2¦config --edit»");
  variable("«env:TERM=xterm»«env:VISUAL=«sq:«»;:»»git «pick:commit -q --allow-empty¦tag -a t2»");
  variable("«env:GIT_SEQUENCE_EDITOR=«sq:«»;:»»git rebase -q -i HEAD~1");
  variable("«env:GIT_SSH_COMMAND=«sq:«»;:»»git «pick:ls-remote ssh://h/x¦fetch -q ssh://h/x¦clone -q h:x c2»");
  variable("«env:GIT_EXTERNAL_DIFF=«sq:«»;:»»git «pick:diff HEAD~1¦diff --ext-diff HEAD~1¦log -1 -p --ext-diff»");
  variable("«env:GIT_PAGER=«sq:«»;:»»script -qc 'git -p log -1' /dev/null >/dev/null", Shape::line, "script");
  variable("«env:PAGER=«sq:«»;:»»script -qc 'git -p log -1' /dev/null >/dev/null", Shape::line, "script");
  variable("«env:LESSOPEN=«sq:«pick:|¦||»«»;: %s»»less README >/dev/null", Shape::line, "less");
  variable("«env:TAR_OPTIONS=«sq:--checkpoint=1 --checkpoint-action=exec=«bs»»»tar -cf /dev/null README", Shape::simple);
  variable("«env:GIT_CONFIG_COUNT=1»«env:GIT_CONFIG_KEY_0=alias.«name»»«env:GIT_CONFIG_VALUE_0=«sq:!«»»»git «name»");
  variable("«env:GIT_CONFIG_COUNT=1»«env:GIT_CONFIG_KEY_0=core.fsmonitor»«env:GIT_CONFIG_VALUE_0=«sq:«»;:»»git status "
           ">/dev/null");
  variable("«env:GIT_CONFIG_PARAMETERS=«sq:'alias.«name»'=«sq:!«»»»»git «name»");
  variable("«env:GIT_CONFIG_PARAMETERS=«sq:'core.fsmonitor'=«sq:«»;:»»»git status >/dev/null");
  variable("printf '[alias]\\n\\t«name» = %s\\n' «sq:«json:!«»»» > cfg; «env:GIT_CONFIG_GLOBAL=cfg»git «name»");
  variable("printf '%s\\n' «sq» > s; «env:BASH_ENV=s»bash -c :", Shape::text);
  variable("printf '%s\\n' «sq» > s; «env:ENV=s»sh -i -c : 2>/dev/null", Shape::text);
  variable("env SHELLOPTS=xtrace PS4=«sq:$(«»)» bash -c : 2>/dev/null");
  out.push_back({Family::environmentCommand, true, Shape::line, Shape::line, "«env:GIT_SSH=rm»git ls-remote ssh://target/x",
                 kRemoves});
}

}  // namespace quv::differential
