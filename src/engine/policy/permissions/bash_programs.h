// The tables of programs the run-form reader knows: those that run their arguments as a command, those
// whose subcommand follows global options, shells, interpreters, programs with a command escape of their
// own, and programs whose words are data only. Spellings of options are blank-separated lists that begin
// and end with a blank (" -a --long ").
#pragma once

#include <string_view>

namespace quv::bash_command::programs {

// A program that runs its arguments as a command. `withValue` lists the options that take the next word
// (spelled " -a --long "); `operands` counts the words before the command (a priority, a mask, a lock
// file, a new root); `commandOption` names the options whose value is a command line for a shell;
// `noCommand` the options that make the program run no command; `lineOnly` programs run only the line of
// their command option; `restIsLine` programs join their words into one line for a shell;
// `programOption` names the options whose value is a program the runner starts besides its command;
// `leadingOperand` runners take an operand before their options when the first word is no option (the
// architecture of setarch).
struct Runner {
  std::string_view name;
  std::string_view withValue;
  int operands = 0;
  std::string_view commandOption;
  std::string_view noCommand;
  bool lineOnly = false;
  bool restIsLine = false;
  std::string_view programOption;
  bool leadingOperand = false;
};

inline constexpr Runner kRunners[] = {
    {"command", ""},
    {"builtin", ""},
    {"nohup", ""},
    {"busybox", ""},
    {"setsid", ""},
    {"exec", " -a "},
    {"time", " -o -f --output --format "},
    {"nice", " -n --adjustment "},
    {"stdbuf", " -i -o -e --input --output --error "},
    {"timeout", " -k -s --kill-after --signal ", 1},
    // --eof, --replace and --max-lines take their value only after "=".
    {"xargs",
     " -a -d -E -I -L -n -P -s --arg-file --delimiter --max-args --max-procs --max-chars --process-slot-var "},
    {"ionice", " -c -n -p -P -u --class --classdata --pid --pgid --uid ", 0, "", " -p -P -u --pid --pgid --uid "},
    {"chrt", " -T -P -D --sched-runtime --sched-period --sched-deadline ", 1, "", " -p --pid "},
    {"taskset", "", 1, "", " -p --pid "},
    {"flock", " -w -E --timeout --conflict-exit-code ", 1, " -c --command "},
    {"unshare",
     " -S -G -R -w --setuid --setgid --root --wd --map-user --map-group --map-users --map-groups --propagation "
     "--setgroups "},
    {"nsenter", " -t -S -G --target --setuid --setgid "},
    {"chroot", "", 1},
    // Their shell (-s) runs, given the command line or the words after the user.
    {"runuser", " -u -g -G -s -w --user --group --supp-group --shell --whitelist-environment ", 0,
     " -c --command --session-command ", "", false, false, " -s --shell "},
    {"su", " -s -g -G -w --shell --group --supp-group --whitelist-environment ", 0,
     " -c --command --session-command ", "", true, false, " -s --shell "},
    {"sg", "", 1, "", "", false, true},
    {"script", " -E -I -O -B -T -m --echo --log-in --log-out --log-io --log-timing --logging-format ", 0,
     " -c --command ", "", true},
    {"strace", " -e -o -p -s -u -a -b -E -I -O -P -S -X -U "},
    {"ltrace", " -e -o -p -s -u -a -b -E -I -O -P -S -X -U "},
    {"fakeroot", " -l -s -i -b --lib --faked "},
    {"sudo",
     " -u -g -C -D -h -p -r -t -U -T --user --group --close-from --chdir --host --prompt --role --type "
     "--other-user --command-timeout "},
    {"doas", " -a -C -u "},
    {"watch", " -n -q --interval --equexit ", 0, "", "", false, true},
    {"parallel", " -j -S -P -a -d -I --jobs --sshlogin --arg-file --colsep --delimiter --results "},
    {"pkexec", " --user "},
    {"setarch", "", 0, "", " --list -h --help -V --version ", false, false, "", true},
    // setarch under the names of its architectures.
    {"linux32", ""},   {"linux64", ""}, {"uname26", ""}, {"i386", ""},    {"i486", ""},    {"i586", ""},
    {"i686", ""},      {"athlon", ""},  {"x86_64", ""},  {"ia64", ""},    {"arm", ""},     {"armh", ""},
    {"armv7l", ""},    {"armv8l", ""},  {"aarch64", ""}, {"ppc", ""},     {"ppc32", ""},   {"ppc64", ""},
    {"ppc64le", ""},   {"s390", ""},    {"s390x", ""},   {"sparc", ""},   {"sparc32", ""}, {"sparc64", ""},
    {"mips", ""},      {"mips32", ""},  {"mips64", ""},  {"parisc", ""},  {"parisc32", ""}, {"parisc64", ""},
    {"loongarch64", ""},
    {"prlimit", " -p -o --pid --output ", 0, "", " -p --pid "},
    {"setpriv",
     " --ambient-caps --inh-caps --bounding-set --ruid --euid --rgid --egid --reuid --regid --groups --securebits "
     "--pdeathsig --selinux-label --apparmor-profile --landlock-access --landlock-rule --seccomp-filter ",
     0, "", " -d --dump "},
    {"valgrind", ""},
    {"dbus-run-session", " --config-file --dbus-daemon ", 0, "", " --version --help ", false, false, " --dbus-daemon "},
    {"coproc", ""},
    {"ssh-agent", " -a -E -O -P -t "},
    {"npx", " -p --package ", 0, " -c --call "},
};

// Programs whose subcommand may follow global options: the options that take the next word, and the
// flags. An option in neither list is read both ways.
struct GlobalOptions {
  std::string_view program;
  std::string_view withValue;
  std::string_view flags;
};

inline constexpr GlobalOptions kGlobalOptions[] = {
    {"git",
     " -C -c --git-dir --work-tree --namespace --super-prefix --config-env --attr-source --list-cmds ",
     " -p -P -h -v --paginate --no-pager --bare --no-replace-objects --no-lazy-fetch --literal-pathspecs "
     "--glob-pathspecs --noglob-pathspecs --icase-pathspecs --no-optional-locks --no-advice --exec-path "
     "--html-path --man-path --info-path --version --help "},
    {"npm", " -w -C --prefix --workspace --loglevel --registry --userconfig --globalconfig --cache --otp ",
     " -g -s -q -d -y -f --global --silent --quiet --verbose --yes --force --ws --workspaces "
     "--include-workspace-root --offline --dry-run --json "},
    {"docker", " -c -H -l --config --context --host --log-level --tlscacert --tlscert --tlskey ",
     " -D -v --debug --tls --tlsverify --version "},
    {"kubectl",
     " -n -s -v --namespace --context --kubeconfig --cluster --user --server --token --as --as-group --as-uid "
     "--certificate-authority --client-certificate --client-key --cache-dir --request-timeout --log-file ",
     " --insecure-skip-tls-verify --match-server-version --warnings-as-errors "},
    {"cargo", " -C -Z --color --config ", " -v -q -vv --verbose --quiet --frozen --locked --offline "},
};

// Shells: "-c" takes a command line, a script file or standard input gives them code otherwise.
inline constexpr std::string_view kShells[] = {"sh",   "bash", "dash", "zsh",  "ksh",   "mksh", "yash", "posh", "rbash",
                                               "fish", "csh",  "tcsh", "ash",  "hush",  "lksh", "oksh", "pdksh"};

// Shells that read a start-up file of the user's even when they only run a command line (zsh its
// .zshenv, csh and tcsh their .cshrc, fish its config.fish), unless one of `optOut` is given.
struct StartupReader {
  std::string_view shell;
  std::string_view optOut;
};
inline constexpr StartupReader kStartupReaders[] = {
    {"zsh", " -f --no-rcs --norcs "}, {"csh", " -f "}, {"tcsh", " -f "}, {"fish", " -N --no-config "}};

// Variables whose value a shell runs as code: the start-up file of a non-interactive bash (BASH_ENV) or
// of an interactive POSIX shell (ENV), and the prompt of bash's trace, which it expands before every
// traced command (`expanded`: only a value that holds an expansion runs anything).
struct CodeVariable {
  std::string_view name;
  bool expanded = false;
};
inline constexpr CodeVariable kCodeVariables[] = {{"BASH_ENV"}, {"ENV"}, {"PS4", true}};

// Programs that read code of their own, run unless the first word asks only for information
// (`infoFlags`). Interpreters (a name may carry a version, "python3.11") run code given inline, in a file,
// as a module or on standard input.
struct CodeReader {
  std::string_view program;
  std::string_view infoFlags;
};
inline constexpr CodeReader kInterpreters[] = {
    {"python", " -V --version -h --help "}, {"pypy", " -V --version -h --help "},
    {"perl", " -v --version -h --help "},   {"ruby", " --version -h --help "},
    {"node", " -v --version -h --help "},   {"nodejs", " -v --version -h --help "},
    {"php", " -v --version -h --help "},    {"lua", ""},
    {"luajit", " -v "},                      {"tclsh", ""},
    {"wish", ""},                            {"expect", " -v "},
    {"m4", " --version --help "},            {"dc", " -V --version -h --help "},
    {"Rscript", " --version --help "},       {"R", " --version --help "},
    {"julia", " -v --version -h --help "},   {"guile", " -v --version -h --help "},
    {"deno", " -V --version -h --help "},    {"bun", " -v --version -h --help "},
    {"pwsh", " -v -Version --version -h -Help --help "},
    {"ipython", " -V --version -h --help "}, {"raku", " -v --version -h --help "},
    {"sbcl", " --version --help "},          {"clisp", " --version --help "},
    {"racket", " -v --version -h --help "},  {"erl", " -version "},
    {"elixir", " -v --version -h --help "},  {"groovy", " -v --version -h --help "},
    {"scala", " -version --version -help --help "}, {"ocaml", " -version -vnum --help "},
    {"ghc", " --version --numeric-version --help "}, {"ghci", " --version --help "},
    {"runghc", " --version --help "},       {"runhaskell", " --version --help "},
    {"jshell", " --version -h --help "},
};

// Programs that read commands in a language of their own with a way out to the shell ("shell", "!",
// ".shell"), or run the scripts of a folder.
inline constexpr CodeReader kCommandLanguages[] = {
    {"gdb", " -v --version -h --help --configuration "},
    {"ed", " -V --version -h --help "},
    {"ex", " --version -h --help "},
    {"vi", " --version -h --help "},
    {"vim", " --version -h --help "},
    {"view", " --version -h --help "},
    {"vim.basic", " --version -h --help "},
    {"vim.tiny", " --version -h --help "},
    {"nvim", " --version -v -h --help "},
    {"gvim", " --version -h --help "},
    {"sqlite3", " -version --version -help --help "},
    {"duckdb", " -version --version -help --help "},
    {"psql", " -V --version -? --help "},
    {"mysql", " -V --version -? --help "},
    {"mariadb", " -V --version -? --help "},
    {"lftp", " -v --version -h --help "},
    {"ftp", ""},
    {"gnuplot", " -V --version -h --help "},
    {"octave", " -v --version -h --help "},
    {"octave-cli", " -v --version -h --help "},
    {"lldb", " -v --version -h --help "},
    {"run-parts", " --test --list -V --version -h --help "},
    {"emacs", " --version --help "},
    {"emacsclient", " -V --version -H --help "},
};

// Builtins that set variables by name, BASH_ENV among them.
inline constexpr std::string_view kSetsVariables[] = {"export",   "declare", "typeset", "readonly", "local",
                                                      "read",     "mapfile", "readarray", "getopts", "printf"};

// Options whose value is a command line a program gives to a shell or runs (after `valuePrefix`, as in
// tar's "--checkpoint-action=exec=…").
struct CommandOptions {
  std::string_view program;
  std::string_view options;
  std::string_view valuePrefix;
};
inline constexpr CommandOptions kCommandOptions[] = {
    {"tar", " --to-command --use-compress-program -I --info-script -F --new-volume-script --rsh-command ", ""},
    {"tar", " --checkpoint-action ", "exec="},
    {"zip", " -TT --unzip-command ", ""},
    {"rsync", " -e --rsh ", ""},
    {"sort", " --compress-program ", ""},
};

// Options that make a program run code given in their value, beside what it reads from files the command
// line does not show (make's --eval, and the shell it runs recipes with).
inline constexpr CommandOptions kInlineCode[] = {
    {"make", " --eval -E ", ""},
    {"gmake", " --eval -E ", ""},
};

// Git's subcommands with options whose value is a command line git runs (the programs on the far side of a
// transport, a command run after each commit, a diff tool, the filters of filter-branch), and those that run the
// rest of their words as a command (`restIsCommand`: bisect run) or as one command line (`restIsLine`: submodule
// foreach). `pushes`: the subcommand sends commits as push does.
struct GitCommandOptions {
  std::string_view subcommand;
  std::string_view options;
  bool restIsCommand = false;
  bool restIsLine = false;
  bool pushes = false;
};
inline constexpr GitCommandOptions kGitCommandOptions[] = {
    {"clone", " -u --upload-pack "},
    {"fetch", " --upload-pack "},
    {"pull", " --upload-pack "},
    {"ls-remote", " --upload-pack --exec "},
    {"fetch-pack", " --upload-pack --exec "},
    {"push", " --receive-pack --exec "},
    {"send-pack", " --receive-pack --exec ", false, false, true},
    {"http-push", "", false, false, true},
    {"archive", " --exec "},
    {"rebase", " -x --exec "},
    {"difftool", " -x --extcmd "},
    {"filter-branch",
     " --setup --env-filter --tree-filter --index-filter --parent-filter --msg-filter --commit-filter "
     "--tag-name-filter "},
    {"grep", " -O --open-files-in-pager "},
    {"send-email", " --sendmail-cmd --to-cmd --cc-cmd --header-cmd "},
    {"daemon", " --access-hook "},
    {"bisect", "", true},
    {"submodule", "", false, true},
};
// Git's subcommands that are scripts running further git commands that no word shows.
inline constexpr std::string_view kGitScriptedSubcommands[] = {"subtree", "instaweb", "web--browse", "mergetool",
                                                               "request-pull"};

// Variables whose value a program runs as a command line (git's editors, pagers, ssh and diff programs, the
// editor and pager of other programs, less's input filters); `prefix` goes before the value (tar reads its
// options from TAR_OPTIONS). `unreadable`: the value names programs in a form that is not a command line
// (git's configuration given through the environment, the folders git runs programs from).
struct CommandVariable {
  std::string_view name;
  std::string_view prefix;
  bool unreadable = false;
};
inline constexpr CommandVariable kCommandVariables[] = {
    {"GIT_EDITOR", ""},        {"GIT_SEQUENCE_EDITOR", ""}, {"GIT_SSH_COMMAND", ""},  {"GIT_SSH", ""},
    {"GIT_PAGER", ""},         {"GIT_EXTERNAL_DIFF", ""},   {"GIT_ASKPASS", ""},      {"SSH_ASKPASS", ""},
    {"GIT_PROXY_COMMAND", ""}, {"EDITOR", ""},              {"VISUAL", ""},           {"PAGER", ""},
    {"MANPAGER", ""},          {"SYSTEMD_PAGER", ""},       {"LESSOPEN", ""},         {"LESSCLOSE", ""},
    {"BROWSER", ""},           {"TAR_OPTIONS", "tar "},     {"GIT_CONFIG_PARAMETERS", "", true},
    {"GIT_CONFIG_COUNT", "", true}, {"GIT_CONFIG_GLOBAL", "", true}, {"GIT_CONFIG_SYSTEM", "", true},
    {"GIT_EXEC_PATH", "", true}, {"GIT_TEMPLATE_DIR", "", true},
};
// Programs that run what files of the project hold (build files, git's configuration and hooks): once the
// command writes such a file, what they run cannot be read. `files` lists the files' names, `folder` a folder
// whose files they run.
struct FileReader {
  std::string_view program;
  std::string_view files;
  std::string_view folder;
};
inline constexpr std::string_view kPackageFiles = " package.json .npmrc .yarnrc .yarnrc.yml pnpm-workspace.yaml ";
inline constexpr std::string_view kMakeFiles = " Makefile makefile GNUmakefile ";
inline constexpr FileReader kFileReaders[] = {
    {"npm", kPackageFiles},
    {"npx", kPackageFiles},
    {"yarn", kPackageFiles},
    {"pnpm", kPackageFiles},
    {"bun", kPackageFiles},
    {"make", kMakeFiles},
    {"gmake", kMakeFiles},
    {"cmake", " CMakeLists.txt CMakePresets.json CMakeUserPresets.json "},
    {"cargo", " Cargo.toml build.rs config config.toml "},
    {"just", " justfile Justfile .justfile "},
    {"rake", " Rakefile rakefile "},
    {"gradle", " build.gradle build.gradle.kts settings.gradle settings.gradle.kts "},
    {"mvn", " pom.xml "},
    {"git", " config .gitconfig .gitattributes .gitmodules ", ".git/"},
};

// Variables whose value gives a name another program: bash's hashed commands and aliases, and the functions a
// bash child takes from its environment ("BASH_FUNC_name%%").
inline constexpr std::string_view kReboundPrefixes[] = {"BASH_CMDS", "BASH_ALIASES", "BASH_FUNC_"};

// The ssh family's "-o" settings whose value is a command line run on this machine.
inline constexpr std::string_view kSSHPrograms[] = {"ssh", "scp", "sftp"};
inline constexpr std::string_view kSSHCommandSettings[] = {"proxycommand", "localcommand", "knownhostscommand"};

// Programs whose words are data: they never run one as a command, so a word naming a program is no reason
// to ask. Programs missing here and from the tables above may run their words in ways the reader does not
// know.
inline constexpr std::string_view kDataOnly[] = {
    "echo",  "cd",      "pwd",   "true",     "false",   "test",  "[",     "ls",    "cat",
    "head",  "tail",   "grep",    "egrep", "fgrep",    "wc",      "diff",  "stat",  "du",    "sort",
    "uniq",  "cut",    "tr",      "basename", "dirname", "realpath", "readlink", "mkdir", "rmdir", "touch",
    "unset", "set",    "shift",   "exit",  "return"};

}  // namespace quv::bash_command::programs
