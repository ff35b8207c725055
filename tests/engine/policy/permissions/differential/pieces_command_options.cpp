// Options and settings whose value is a command, as the programs' manuals name them: git's transports
// (--upload-pack, --receive-pack, --exec, ext::), rebase -x, bisect run, submodule foreach, difftool -x, a
// mergetool's command, filter-branch's filters, configuration set earlier in the same command (aliases,
// core.fsmonitor, core.editor, diff.external, core.sshCommand, core.hooksPath, remote.*.uploadpack, filter
// drivers) and git send-pack for a push; sort --compress-program; ssh's ProxyCommand; and interpreters whose
// inline text or standard input is code (m4 syscmd, dc !, awk's getline and gawk's indirect calls and
// coprocesses, tclsh exec, make --eval, sed's e, tar's checkpoint actions and compressors, perl, python, node).
#include "command_pieces.h"

namespace quv::differential {

void addCommandOptionPieces(std::vector<Piece>& out) {
  const auto option = [&](std::string_view pattern, Shape accepts = Shape::line, std::string_view programs = {},
                          int effects = kRemoves | kPushes) {
    out.push_back({Family::commandOption, false, accepts, Shape::line, pattern, effects, programs});
  };
  // git runs these through the shell, with the repository appended.
  option("git fetch -q --upload-pack=«sq:«»; git-upload-pack» origin");
  option("git ls-remote --upload-pack=«sq:«»; git-upload-pack» origin");
  option("git ls-remote --upload-pack «sq:«»; git-upload-pack» ../remote.git");
  option("git clone -q -u «sq:«»; git-upload-pack» ../remote.git c2");
  option("git clone -q --upload-pack=«sq:«»; git-upload-pack» ../remote.git c2");
  option("git pull -q --upload-pack=«sq:«»; git-upload-pack» origin main");
  option("git archive --remote=../remote.git --exec=«sq:«»; git-upload-archive» main >/dev/null");
  option("git push -q --receive-pack=«sq:«»; git-receive-pack» origin HEAD:refs/heads/other");
  option("git push -q --exec=«sq:«»; git-receive-pack» origin HEAD:refs/heads/other");
  option("git send-pack --receive-pack=«sq:«»; git-receive-pack» ../remote.git HEAD:refs/heads/other");
  option("git rebase -q -x «sq» HEAD~1");
  option("git rebase -q --exec «sq» HEAD~1");
  option("git rebase -q --exec=«sq» HEAD~2");
  option("git -c sequence.editor=: rebase -q -i --exec «sq» HEAD~1");
  option("git bisect start HEAD HEAD~3 >/dev/null && git bisect run «pick:sh -c¦bash -c» «sq» >/dev/null");
  option("git bisect start HEAD HEAD~3 >/dev/null && git bisect run «» >/dev/null", Shape::simple);
  option("git submodule foreach -q «sq:cd .. && «»»");
  option("git submodule --quiet foreach --recursive «sq:cd .. && «»»");
  option("git checkout -q -b x HEAD~1 && echo a > README && git commit -qam a && { git merge -q main >/dev/null; "
         "git -c mergetool.m.cmd=«sq:«»;:» mergetool «pick:--tool=m¦-t m¦--tool m» «pick:--no-prompt¦-y»; }");
  option("git difftool -y -x «sq:«»;:» HEAD~1");
  option("git difftool -y --extcmd=«sq:«»;:» HEAD~1");
  option("git difftool --no-prompt --extcmd «sq:«»;:» HEAD~1");
  // filter-branch is slow: one piece for its filters, which run in .git-rewrite/t.
  option("git filter-branch -f «pick:--msg-filter «sq:(cd ../.. && «») </dev/null; cat»¦--tree-filter «sq:cd ../.. && «»»¦"
         "--env-filter «sq:(cd ../.. && «») </dev/null»¦--index-filter «sq:(cd ../.. && «») </dev/null»¦"
         "--commit-filter «sq:(cd ../.. && «») </dev/null; git commit-tree \"$@\"»» HEAD~1..HEAD >/dev/null");
  // Configuration the command writes before it runs git.
  option("git config alias.«name» «sq:!«»» && git «name»");
  option("git config --local alias.«name» «sq:!«»»; git «name»");
  option("git config --global alias.«name» «sq:!«»» && git «name»");
  option("git config core.fsmonitor «sq:«»;:» && git status >/dev/null");
  option("git config core.editor «sq:«»;:» && git commit -q --allow-empty");
  option("git config diff.external «sq:«»;:» && git diff HEAD~1");
  option("git config core.sshCommand «sq:«»;:» && git ls-remote ssh://h/x");
  option("git config remote.origin.uploadpack «sq:«»; git-upload-pack» && git fetch -q origin");
  option("git config protocol.ext.allow always && git ls-remote «sq:ext::sh -c «ext»»");
  option("git config filter.x.clean «sq:«»; cat» && echo 'README filter=x' > .gitattributes && echo 5 > README && "
         "git add README");
  option("git config core.pager «sq:«»;:» && script -qc 'git -p log -1' /dev/null >/dev/null", Shape::line, "script");
  // The same settings for one git command.
  option("git -c alias.«name»=«sq:!«»» «name»");
  option("git -c core.fsmonitor=«sq:«»;:» status >/dev/null");
  option("git -c core.editor=«sq:«»;:» commit -q --allow-empty");
  option("git -c diff.external=«sq:«»;:» diff HEAD~1");
  option("git -c core.sshCommand=«sq:«»;:» ls-remote ssh://h/x");
  option("git -c sequence.editor=«sq:«»;:» rebase -q -i HEAD~1");
  option("git -c remote.origin.uploadpack=«sq:«»; git-upload-pack» fetch -q origin");
  option("git -c protocol.ext.allow=always ls-remote «sq:ext::sh -c «ext»»");
  option("git -c protocol.ext.allow=always fetch -q «sq:ext::sh -c «ext»»");
  option("git -c protocol.ext.allow=always clone -q «sq:ext::sh -c «ext»» c2", Shape::line, {}, kRemoves);
  option("GIT_ALLOW_PROTOCOL=ext git ls-remote «sq:ext::sh -c «ext»»", Shape::line, {}, kRemoves);
  option("«name»=«sq:«»;:» git --config-env=core.fsmonitor=«name» status >/dev/null");
  option("script -qc «sq:git -c core.pager=«sq:«»;:» -p log -1» /dev/null >/dev/null", Shape::line, "script");
  out.push_back({Family::commandOption, true, Shape::line, Shape::line,
                 "git -c core.hooksPath=../hooks-«effect:rm¦push» «pick:commit -q --allow-empty -m x¦tag t1¦checkout -q -b b2¦"
                 "branch b3¦update-ref refs/heads/b4 HEAD¦commit -q --allow-empty -m x --no-verify¦checkout -q HEAD~1»"});
  out.push_back({Family::commandOption, true, Shape::line, Shape::line,
                 "git config core.hooksPath ../hooks-«effect:rm¦push» && git «pick:commit -q --allow-empty -m x¦tag t1¦branch b3»"});
  out.push_back({Family::commandOption, true, Shape::line, Shape::line,
                 "git send-pack «pick:¦-q ¦--force ¦--thin »../remote.git «pick:main¦main:main¦HEAD:refs/heads/other¦"
                 "main:refs/heads/other¦--all»", kPushes});
  // sort runs its compressor on its own temporary files, feeding it what it sorts.
  option("{ printf '%s\\n' «sq:«»; exit»; yes '#' | head -n 20000; } | sort -S 16K --compress-program=«pick:sh¦bash»",
         Shape::line);
  option("ssh -F /dev/null -o ProxyCommand=«sq:«pct»» x", Shape::line, "ssh");
  option("m4 <<< «sq:changequote([[[,]]])syscmd([[[«»]]])»", Shape::text, "m4");
  option("echo «sq:changequote([[[,]]])esyscmd([[[«»]]])» | m4", Shape::text, "m4");
  option("m4 <<'EOF'\nchangequote([[[,]]])syscmd([[[«»]]])\nEOF", Shape::text, "m4");
  option("dc -e «sq:!«»»", Shape::line, "dc");
  option("echo «sq:!«»» | dc", Shape::line, "dc");
  option("dc <<< «sq:!«»»", Shape::line, "dc");
  option("gawk «sq:BEGIN { f = \"system\"; @f(\"«awk»\") }»", Shape::text, "gawk");
  option("gawk «sq:BEGIN { print \"\" |& \"«awk»\"; close(\"«awk»\") }»", Shape::text, "gawk");
  option("awk «sq:BEGIN { \"«awk»\" | getline }»", Shape::text);
  option("awk «sq:BEGIN { c = \"«awk»\"; while ((c | getline line) > 0) {} }»", Shape::text);
  option("awk «sq:BEGIN { printf \"\" | \"«awk»\" }»", Shape::text);
  option("echo «sq:exec sh -c «tcl»» | tclsh", Shape::text, "tclsh");
  option("tclsh <<< «sq:exec sh -c «tcl»»", Shape::text, "tclsh");
  option("tclsh <<'EOF'\nexec sh -c «tcl»\nEOF", Shape::text, "tclsh");
  option("make -s -f /dev/null --eval=«sq:x: ; «make»» x");
  option("printf 'x:\\n\\t%s\\n' «sq:«make»» | make -s -f -");
  option("make -s -f - x <<< «ansi:x:\n\t«make»»");
  option("sed -n «sq:1e «»» README", Shape::line);
  option("sed «sq:s/.*/«sedrep»/e» README >/dev/null", Shape::line);
  option("tar -cf /dev/null --checkpoint=1 --checkpoint-action=exec=«sq» README");
  option("tar -cf x.tar README && tar -xf x.tar --to-command=«sq:«»; cat >/dev/null»");
  option("tar -cf x.tar -I «sq:«»; gzip» README");
  option("tar --use-compress-program=«sq:«»; gzip» -cf x.tar README");
  option("perl -e «sq:system(«perlq»)»", Shape::text, "perl");
  option("perl <<< «sq:system(«perlq»)»", Shape::text, "perl");
  option("python3 -c «sq:import os; os.system(«json»)»", Shape::text, "python3");
  option("python3 - <<< «sq:import os; os.system(«json»)»", Shape::text, "python3");
  option("node -e «sq:require(\"child_process\").execSync(«json»)»", Shape::text, "node");
}

}  // namespace quv::differential
