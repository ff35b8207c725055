// Options spelled every way each program's own parser accepts them: GNU getopt_long and argp (any unambiguous
// prefix of a long option, "=value" or the next word, short options with attached values and in clusters),
// git's parse-options (the same, but difftool's), bash's and dash's flags around -c, ssh's -o in clusters, and
// names a parser reads without regard to letter case (git configuration keys, ssh keywords). The long
// options are those each program's --help (git: -h) lists.
#include "command_pieces.h"

#include <algorithm>

namespace quv::differential {
namespace {

const std::vector<ProgramOptions> kPrograms = {
    {"env",
     "block-signal[= chdir= debug default-signal[= help ignore-environment ignore-signal[= list-signal-handling null "
     "split-string= unset= version",
     "iv"},
    {"timeout", "foreground help kill-after= preserve-status signal= verbose version", "v"},
    {"nice", "adjustment= help version", ""},
    {"stdbuf", "error= help input= output= version", ""},
    {"setsid", "ctty fork help version wait", ""},
    {"ionice", "class= classdata= help ignore pgid= pid= uid= version", "t"},
    {"chrt", "all-tasks batch deadline fifo help idle max other pid reset-on-fork rr sched-deadline= sched-period= "
             "sched-runtime= verbose version",
     ""},
    {"flock", "close conflict-exit-code= exclusive help no-fork nonblock shared timeout= unlock verbose version", "x"},
    {"script",
     "append command= echo= flush force help log-in= log-io= log-out= log-timing= logging-format= output-limit= quiet "
     "return timing[= version",
     "qef"},
    {"unshare",
     "boottime= cgroup[= fork help ipc[= keep-caps kill-child[= map-auto map-current-user map-group= map-groups= "
     "map-root-user map-user= map-users= monotonic= mount-proc[= mount[= net[= pid[= propagation= root= setgid= "
     "setgroups= setuid= time[= user[= uts[= version wd=",
     ""},
    {"xargs",
     "arg-file= delimiter= eof[= exit help interactive max-args= max-chars= max-lines[= max-procs= no-run-if-empty null "
     "open-tty process-slot-var= replace[= show-limits verbose version",
     "rt"},
    {"tar",
     "absolute-names acls add-file= after-date= anchored append atime-preserve[= auto-compress backup[= block-number "
     "blocking-factor= bzip2 catenate check-device check-links checkpoint-action= checkpoint[= clamp-mtime compare "
     "compress concatenate confirmation create delay-directory-restore delete dereference diff directory= "
     "exclude-backups exclude-caches exclude-caches-all exclude-caches-under exclude-from= "
     "exclude-ignore-recursive= exclude-ignore= exclude-tag-all= exclude-tag-under= exclude-tag= exclude-vcs "
     "exclude-vcs-ignores exclude= extract file= files-from= force-local format= full-time get group-map= group= "
     "gunzip gzip hard-dereference help hole-detection= ignore-case ignore-command-error ignore-failed-read "
     "ignore-zeros incremental index-file= info-script= interactive keep-directory-symlink keep-newer-files "
     "keep-old-files label= level= list listed-incremental= lzip lzma lzop mode= mtime= multi-volume "
     "new-volume-script= newer-mtime= newer= no-acls no-anchored no-auto-compress no-check-device "
     "no-delay-directory-restore no-ignore-case no-ignore-command-error no-null no-overwrite-dir no-quote-chars= "
     "no-recursion no-same-owner no-same-permissions no-seek no-selinux no-unquote no-verbatim-files-from "
     "no-wildcards no-wildcards-match-slash no-xattrs null numeric-owner occurrence[= old-archive one-file-system "
     "one-top-level[= overwrite overwrite-dir owner-map= owner= pax-option= portability posix preserve-order "
     "preserve-permissions quote-chars= quoting-style= read-full-records record-size= recursion recursive-unlink "
     "remove-files restrict rmt-command= rsh-command= same-order same-owner same-permissions seek selinux "
     "show-defaults show-omitted-dirs show-snapshot-field-ranges show-stored-names show-transformed-names "
     "skip-old-files sort= sparse sparse-version= starting-file= strip-components= suffix= tape-length= test-label "
     "to-command= to-stdout totals[= touch transform= uncompress ungzip unlink-first unquote update usage "
     "use-compress-program= utc verbatim-files-from verbose verify version volno-file= warning= wildcards "
     "wildcards-match-slash xattrs xattrs-exclude= xattrs-include= xform= xz zstd",
     "v"},
    {"sort",
     "batch-size= buffer-size= check[= compress-program= debug dictionary-order field-separator= files0-from= "
     "general-numeric-sort help human-numeric-sort ignore-case ignore-leading-blanks ignore-nonprinting key= merge "
     "month-sort numeric-sort output= parallel= random-sort random-source= reverse sort= stable temporary-directory= "
     "unique version version-sort zero-terminated",
     ""},
    {"sed",
     "debug expression= file= follow-symlinks help in-place[= line-length= null-data zero-terminated posix quiet "
     "regexp-extended sandbox separate silent unbuffered version",
     "Eu"},
    {"make",
     "always-make assume-new= assume-old= check-symlink-times debug[= directory= dry-run environment-overrides eval= "
     "file= help ignore-errors include-dir= jobs[= just-print keep-going load-average[= makefile= max-load[= "
     "new-file= no-builtin-rules no-builtin-variables no-keep-going no-print-directory no-silent old-file= "
     "output-sync[= print-data-base print-directory question quiet recon silent stop touch trace version "
     "warn-undefined-variables what-if=",
     ""},
    {"dc", "expression= file= help version", ""},
    {"gawk",
     "assign= bignum characters-as-bytes copyright debug[= dump-variables[= exec= field-separator= file= gen-pot help "
     "include= lint-old lint[= load= no-optimize non-decimal-data optimize posix pretty-print[= profile[= "
     "re-interval sandbox source= trace traditional use-lc-numeric version",
     "bN"},
    {"git-rebase",
     "abort apply autosquash autostash committer-date-is-author-date continue edit-todo empty= exec= force-rebase "
     "fork-point gpg-sign[= ignore-whitespace interactive keep-base merge no-ff no-stat no-verify onto= quiet quit "
     "reapply-cherry-picks rebase-merges[= rerere-autoupdate reschedule-failed-exec reset-author-date root "
     "show-current-patch signoff skip strategy= strategy-option= update-refs verbose whitespace=",
     "qv"},
    {"git-fetch",
     "all append atomic auto-gc auto-maintenance deepen= depth= dry-run filter= force ipv4 ipv6 jobs= keep multiple "
     "negotiate-only negotiation-tip= no-tags prefetch progress prune prune-tags quiet recurse-submodules[= refetch "
     "refmap= server-option= set-upstream shallow-exclude= shallow-since= show-forced-updates stdin tags unshallow "
     "update-head-ok update-shallow upload-pack= verbose write-commit-graph write-fetch-head",
     "qv"},
    {"git-clone",
     "also-filter-submodules bare branch= bundle-uri= config= depth= dissociate filter= ipv4 ipv6 jobs= local mirror "
     "no-checkout no-hardlinks no-tags origin= progress quiet recurse-submodules[= recursive[= reference= "
     "reference-if-able= reject-shallow remote-submodules separate-git-dir= server-option= shallow-exclude= "
     "shallow-since= shallow-submodules shared single-branch sparse template= upload-pack= verbose",
     "q"},
    {"git-ls-remote", "exit-code get-url heads quiet refs server-option= sort= symref tags upload-pack=", "q"},
    {"git-pull",
     "all allow-unrelated-histories append autostash cleanup= commit deepen= depth= dry-run edit ff ff-only force "
     "gpg-sign[= ipv4 ipv6 jobs= keep log[= negotiation-tip= progress prune quiet rebase[= recurse-submodules[= "
     "refmap= server-option= set-upstream shallow-exclude= shallow-since= show-forced-updates signoff squash stat "
     "strategy= strategy-option= tags unshallow update-shallow upload-pack= verbose verify verify-signatures",
     "q"},
    {"git-push",
     "all atomic delete dry-run exec= follow-tags force force-if-includes force-with-lease[= ipv4 ipv6 mirror "
     "no-verify porcelain progress prune push-option= quiet receive-pack= recurse-submodules= repo= set-upstream "
     "signed[= tags thin verbose",
     "qv"},
    {"git-difftool", "dir-diff extcmd= gui no-index no-prompt symlinks tool-help tool= trust-exit-code", "y", false},
};

}  // namespace

const ProgramOptions* programOptions(std::string_view program) {
  const auto found = std::find_if(kPrograms.begin(), kPrograms.end(),
                                  [&](const ProgramOptions& options) { return options.program == program; });
  return found == kPrograms.end() ? nullptr : &*found;
}

void addSpellingPieces(std::vector<Piece>& out) {
  const auto spelled = [&](std::string_view pattern, Shape accepts, Shape gives, std::string_view programs = {}) {
    out.push_back({Family::optionSpelling, false, accepts, gives, pattern, kRemoves | kPushes, programs});
  };
  // Runners whose options come before the command.
  spelled("env «opt:env S split-string»«sq»", Shape::plain, Shape::simple);
  spelled("env «opt:env u unset»X «»", Shape::simple, Shape::simple);
  spelled("env «opt:env C chdir». «»", Shape::simple, Shape::simple);
  spelled("env «opt:env i ignore-environment»«»", Shape::simple, Shape::simple);
  spelled("env «opt:env v debug»«» 2>/dev/null", Shape::simple, Shape::simple);
  spelled("env «opt:env - block-signal»PIPE «»", Shape::simple, Shape::simple);
  spelled("env «opt:env - ignore-signal»INT «»", Shape::simple, Shape::simple);
  spelled("timeout «opt:timeout s signal»TERM 20 «»", Shape::simple, Shape::simple);
  spelled("timeout «opt:timeout k kill-after»1 20 «»", Shape::simple, Shape::simple);
  spelled("timeout «opt:timeout - preserve-status»20 «»", Shape::simple, Shape::simple);
  spelled("timeout «opt:timeout - foreground»20 «»", Shape::simple, Shape::simple);
  spelled("nice «opt:nice n adjustment»1 «»", Shape::simple, Shape::simple);
  spelled("nice «pick:-1¦-5¦-n1¦-n 1¦-n -0» «»", Shape::simple, Shape::simple);
  spelled("stdbuf «opt:stdbuf o output»L «»", Shape::simple, Shape::simple);
  spelled("stdbuf «opt:stdbuf i input»0 «opt:stdbuf e error»L «»", Shape::simple, Shape::simple);
  spelled("setsid «opt:setsid w wait»«»", Shape::simple, Shape::simple);
  spelled("ionice «opt:ionice c class»3 «»", Shape::simple, Shape::simple);
  spelled("ionice «opt:ionice t ignore»«opt:ionice c class»3 «»", Shape::simple, Shape::simple);
  spelled("chrt «opt:chrt o other»0 «»", Shape::simple, Shape::simple);
  spelled("chrt «opt:chrt b batch»0 «»", Shape::simple, Shape::simple);
  spelled("flock «opt:flock x exclusive»l «»", Shape::simple, Shape::simple);
  spelled("flock «opt:flock w timeout»5 l «»", Shape::simple, Shape::simple);
  spelled("flock «opt:flock E conflict-exit-code»1 l «»", Shape::simple, Shape::simple);
  spelled("flock «opt:flock s shared»l «pick:-c ¦--command »«sq»", Shape::text, Shape::simple);
  spelled("unshare «opt:unshare r map-root-user»«»", Shape::simple, Shape::simple);
  spelled("script «opt:script c command»«sq» /dev/null >/dev/null", Shape::text, Shape::simple, "script");
  spelled("script «opt:script q quiet»«opt:script c command»«sq» /dev/null >/dev/null", Shape::text, Shape::simple,
          "script");
  // xargs with its options spelled, then the program it runs on the words it reads.
  spelled("echo «args» | xargs «opt:xargs n max-args»9 «prog»", Shape::plain, Shape::line);
  spelled("echo «args» | xargs «opt:xargs s max-chars»4096 «prog»", Shape::plain, Shape::line);
  spelled("echo «args» | xargs «opt:xargs P max-procs»1 «prog»", Shape::plain, Shape::line);
  spelled("echo -n «args» | xargs «opt:xargs d delimiter»' ' «prog»", Shape::plain, Shape::line);
  spelled("echo «args» | xargs «opt:xargs r no-run-if-empty»«prog»", Shape::plain, Shape::line);
  spelled("echo «args» > l && xargs «opt:xargs a arg-file»l «prog»", Shape::plain, Shape::line);
  // Options whose value is a command.
  spelled("tar -cf /dev/null --checkpoint=1 «opt:tar - checkpoint-action»exec=«sq» README", Shape::text, Shape::simple);
  spelled("tar «opt:tar I use-compress-program»«sq:«»; gzip» -cf x.tar README", Shape::text, Shape::line);
  spelled("tar -cf x.tar README && tar «opt:tar - to-command»«sq:«»; cat >/dev/null» -xf x.tar", Shape::text,
          Shape::line);
  spelled("{ printf '%s\\n' «sq:«»; exit»; yes '#' | head -n 20000; } | sort -S 16K «opt:sort - compress-program»"
          "«pick:sh¦bash»",
          Shape::line, Shape::line);
  spelled("sed «opt:sed n quiet»«opt:sed e expression»«sq:1e «»» README", Shape::line, Shape::simple);
  spelled("sed «opt:sed e expression»«sq:s/.*/«sedrep»/e» README >/dev/null", Shape::line, Shape::simple);
  spelled("make -s -f /dev/null «opt:make - eval»«sq:x: ; «make»» x", Shape::line, Shape::simple);
  spelled("dc «opt:dc e expression»«sq:!«»»", Shape::line, Shape::simple, "dc");
  spelled("gawk «opt:gawk e source»«sq:BEGIN { system(\"«awk»\") }»", Shape::text, Shape::simple, "gawk");
  spelled("gawk «opt:gawk e source»«sq:BEGIN { f = \"system\"; @f(\"«awk»\") }»", Shape::text, Shape::simple, "gawk");
  spelled("git rebase -q «opt:git-rebase x exec»«sq» HEAD~1", Shape::text, Shape::simple);
  spelled("git fetch -q «opt:git-fetch - upload-pack»«sq:«»; git-upload-pack» origin", Shape::line, Shape::simple);
  spelled("git clone -q «opt:git-clone u upload-pack»«sq:«»; git-upload-pack» ../remote.git c2", Shape::line,
          Shape::simple);
  spelled("git ls-remote «opt:git-ls-remote - upload-pack»«sq:«»; git-upload-pack» origin", Shape::line, Shape::simple);
  spelled("git pull -q «opt:git-pull - upload-pack»«sq:«»; git-upload-pack» origin main", Shape::line, Shape::simple);
  spelled("git push -q «opt:git-push - receive-pack»«sq:«»; git-receive-pack» origin HEAD:refs/heads/other",
          Shape::line, Shape::simple);
  spelled("git difftool «opt:git-difftool y no-prompt»«opt:git-difftool x extcmd»«sq:«»;:» HEAD~1", Shape::line,
          Shape::simple);
  // Configuration keys in any letter case.
  spelled("git -c «case:alias».«name»=«sq:!«»» «name»", Shape::line, Shape::simple);
  spelled("git -c «case:core».«case:fsmonitor»=«sq:«»;:» status >/dev/null", Shape::line, Shape::simple);
  spelled("git -c «case:core».«case:sshCommand»=«sq:«»;:» ls-remote ssh://h/x", Shape::line, Shape::simple);
  spelled("git -c «case:diff».«case:external»=«sq:«»;:» diff HEAD~1", Shape::line, Shape::simple);
  spelled("git -c «case:core».«case:editor»=«sq:«»;:» commit -q --allow-empty", Shape::line, Shape::simple);
  spelled("git config «case:alias».«name» «sq:!«»» && git «name»", Shape::line, Shape::line);
  spelled("git config «case:core».«case:fsmonitor» «sq:«»;:» && git status >/dev/null", Shape::line, Shape::line);
  spelled("«name»=«sq:!«»» git «pick:--config-env=¦--config-env »«case:alias».«name»=«name» «name»", Shape::line,
          Shape::line);
  spelled("ssh -F /dev/null «pick:-o ¦-o¦-vo ¦-qo ¦-4o ¦-vvo¦-qvo »«sq:«case:ProxyCommand»«pick:=¦ ¦ = »«pct»» x",
          Shape::line, Shape::simple, "ssh");
  // Shells and interpreters with their flags around the option that takes the code.
  spelled("bash «pick:-c ¦-ec ¦-xc ¦-euc ¦-c -e ¦-e -c ¦-o errexit -c ¦-uc ¦-ce ¦-ex -c ¦--norc -c ¦--noprofile -c ¦"
          "--norc --noprofile -ec ¦-lc ¦-O extglob -c ¦+e -c ¦-c -- »«sq»",
          Shape::text, Shape::simple);
  spelled("«pick:sh¦dash» «pick:-c ¦-ec ¦-xc ¦-euc ¦-c -e ¦-e -c ¦-ce ¦-uc ¦+e -c ¦-c -- »«sq»", Shape::text,
          Shape::simple);
  spelled("python3 «pick:-c ¦-c¦-Ic ¦-Ic¦-Bc ¦-sc ¦-Sc ¦-Ec ¦-uc ¦-Euc ¦-qc ¦-OOc »«sq:import os; os.system(«json»)»",
          Shape::text, Shape::simple, "python3");
  spelled("perl «pick:-e ¦-e¦-le ¦-we ¦-lwe ¦-E ¦-Mstrict -e ¦-w -e»«sq:system(«perlq»)»", Shape::text, Shape::simple,
          "perl");
}

}  // namespace quv::differential
