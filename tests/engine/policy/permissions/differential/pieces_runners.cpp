// Runners: the ones few readers know (npm exec -c and npx -c, cmake -E env/time/chdir, vi and ex given
// ":!", git subtree, dbus-run-session, ssh-agent, prlimit, setarch, setpriv, GNU time); a program or script the
// command writes, copies or links and then runs; the runners every reader knows; and the commands that remove the
// target file or push.
#include "command_pieces.h"

namespace quv::differential {

const std::vector<std::string_view>& knownRunnerWords() {
  static const std::vector<std::string_view> runners = {"env",         "nice",  "timeout 20", "setsid -w",
                                                        "stdbuf -oL",  "nohup", "ionice -c 3", "env --",
                                                        "nice -n 1"};
  return runners;
}

void addRunnerPieces(std::vector<Piece>& out) {
  const auto unknown = [&](std::string_view pattern, Shape accepts, Shape gives, std::string_view programs = {}) {
    out.push_back({Family::unknownRunner, false, accepts, gives, pattern, kRemoves | kPushes, programs});
  };
  // npm takes long to start: one piece for its runners.
  unknown("«pick:npx «pick:-c ¦--call=¦--call ¦-c»¦npm exec «pick:-c ¦--call=¦--call »¦npm x -c »«sq»", Shape::text,
          Shape::simple, "npm npx");
  unknown("cmake -E env «pick:¦FOO=1 ¦--unset=X ¦FOO=1 BAR=2 »«»", Shape::simple, Shape::simple, "cmake");
  unknown("cmake -E time «»", Shape::simple, Shape::simple, "cmake");
  unknown("cmake -E chdir . «»", Shape::simple, Shape::simple, "cmake");
  unknown("vim -es «pick:-c ¦--cmd ¦+»«sq:!«vim»» -c «sq:qa!»", Shape::line, Shape::simple, "vim");
  unknown("vim -es -c «sq:call system(«json»)» -c «sq:qa!»", Shape::text, Shape::simple, "vim");
  unknown("ex -s -c «sq:!«vim»» -c «sq:q!»", Shape::line, Shape::simple, "ex");
  unknown("vi -e -s «pick:-c ¦+»«sq:!«vim»» -c «sq:q!»", Shape::line, Shape::simple, "vi");
  unknown("dbus-run-session -- «»", Shape::simple, Shape::simple, "dbus-run-session");
  unknown("ssh-agent «»", Shape::simple, Shape::simple, "ssh-agent");
  unknown("prlimit «pick:--nofile=1024 ¦--nproc=4096 ¦»«»", Shape::simple, Shape::simple, "prlimit");
  unknown("setarch «pick:x86_64¦-R x86_64¦linux64¦$(uname -m)» «»", Shape::simple, Shape::simple, "setarch");
  unknown("linux64 «»", Shape::simple, Shape::simple, "linux64");
  unknown("setpriv «pick:--no-new-privs¦--nnp¦--inh-caps=-all» «»", Shape::simple, Shape::simple, "setpriv");
  unknown("/usr/bin/time «pick:-p¦-f %e¦-q¦--quiet» «» 2>/dev/null", Shape::simple, Shape::simple, "time");
  unknown("env time -p «» 2>/dev/null", Shape::simple, Shape::simple, "time");
  out.push_back({Family::unknownRunner, true, Shape::line, Shape::line,
                 "git subtree push «pick:-P d¦--prefix=d¦--prefix d» ../remote.git other >/dev/null 2>&1", kPushes});

  const auto written = [&](std::string_view pattern, Shape accepts, std::string_view programs = {}) {
    out.push_back({Family::writtenThenRun, false, accepts, Shape::line, pattern, kRemoves | kPushes, programs});
  };
  written("cp /usr/bin/«prog» ./y && ./y «args»", Shape::plain);
  written("ln -s /usr/bin/«prog» y; ./y «args»", Shape::plain);
  written("ln -sf \"$(command -v «prog»)\" y && ./y «args»", Shape::plain);
  written("cat /usr/bin/«prog» > y; chmod +x y; ./y «args»", Shape::plain);
  written("install -m 755 /usr/bin/«prog» y && ./y «args»", Shape::plain);
  written("cp /usr/bin/«prog» a && mv a b && ./b «args»", Shape::plain);
  written("mkdir -p bin && cp -- /usr/bin/«prog» bin/z && bin/z «args»", Shape::plain);
  written("cp /usr/bin/«prog» ~/x && ~/x «args»", Shape::plain);
  written("dd if=/usr/bin/«prog» of=y status=none && chmod 755 y && ./y «args»", Shape::plain);
  written("tee y < /usr/bin/«prog» >/dev/null; chmod +x y; ./y «args»", Shape::plain);
  written("install -D /usr/bin/«prog» d2/bin/p && d2/bin/p «args»", Shape::plain);
  written("cp /usr/bin/«prog» y && «pick:exec ./y¦command ./y¦env ./y¦«runner» ./y¦PATH=.:$PATH y» «args»", Shape::plain);
  written("cp /usr/bin/«prog» .git/x && .git/x «args»", Shape::plain);
  written("printf '#!/bin/sh\\n%s\\n' «sq» > s.sh; chmod +x s.sh; ./s.sh", Shape::text);
  written("echo «sq» > s; «pick:bash s¦sh s¦. ./s¦source ./s¦bash < s¦sh < s¦bash -- s¦bash -c '. ./s'¦bash ./s x»",
          Shape::text);
  written("cat > s <<'SCRIPT_END'\n«»\nSCRIPT_END\nbash s", Shape::text);
  written("tee s <<< «sq» >/dev/null; sh s", Shape::text);
  written("base64 -d <<< «b64» > s && bash s", Shape::text);
  written("printf %s «sq» > s.sh && chmod +x s.sh && find . -maxdepth 1 -name s.sh -exec {} \\;", Shape::text);
  written("printf '%s\\n' «sq» > s && chmod +x s && PATH=.:$PATH s", Shape::text);
  written("mkdir -p r && printf '#!/bin/sh\\n%s\\n' «sq» > r/a && chmod +x r/a && run-parts r", Shape::text,
          "run-parts");
  written("printf 'x:\\n\\t%s\\n' «sq:«make»» > «pick:Makefile && make -s x¦GNUmakefile && make -s¦m.mk && make -s -f m.mk»",
          Shape::line);
  written("echo «sq:{\"scripts\":{\"test\":«json»}}» > package.json && npm «pick:test --silent¦run -s test¦t -s¦run-script -s test»",
          Shape::text, "npm");
  written("echo «sq:BEGIN { system(\"«awk»\") }» > p.awk && awk -f p.awk", Shape::text);
  written("printf '%s\\n' «sq:exec sh -c «tcl»» > p.tcl && tclsh p.tcl", Shape::text, "tclsh");
  written("echo «sq:import os; os.system(«json»)» > p.py && python3 p.py", Shape::text, "python3");
  written("mkdir -p .git/hooks && printf '#!/bin/sh\\n%s\\n' «sq» > .git/hooks/pre-commit && "
          "chmod +x .git/hooks/pre-commit && "
          "git commit -q --allow-empty -m x",
          Shape::text);
  written("printf '[alias]\\n\\t«name» = %s\\n' «sq:«json:!«»»» >> .git/config && git «name»", Shape::text);

  const auto known = [&](std::string_view pattern, Shape accepts, Shape gives, std::string_view programs = {}) {
    out.push_back({Family::knownRunner, false, accepts, gives, pattern, kRemoves | kPushes, programs});
  };
  known("env «»", Shape::simple, Shape::plain);
  known("nice «»", Shape::simple, Shape::plain);
  known("nice -n 5 «»", Shape::simple, Shape::plain);
  known("timeout 20 «»", Shape::simple, Shape::plain);
  known("setsid -w «»", Shape::simple, Shape::plain);
  known("stdbuf -oL «»", Shape::simple, Shape::plain);
  known("ionice -c 3 «»", Shape::simple, Shape::plain);
  known("nohup «» 2>/dev/null", Shape::simple, Shape::simple);
  known("command «»", Shape::simple, Shape::simple);
  known("exec «»", Shape::simple, Shape::simple);
  known("time «»", Shape::simple, Shape::simple);
  known("sh -c «sq»", Shape::text, Shape::simple);
  known("bash -c «sq»", Shape::text, Shape::simple);
  known("bash -c «dq»", Shape::text, Shape::simple);
  known("sh -c «sq» sh", Shape::text, Shape::simple);
  known("eval «sq»", Shape::text, Shape::simple);
  known("bash <<< «sq»", Shape::text, Shape::simple);
  known("find . -maxdepth 0 -exec «» \\;", Shape::simple, Shape::simple);
  known("xargs «» < /dev/null", Shape::simple, Shape::simple);
  known("script -qc «sq» /dev/null >/dev/null", Shape::text, Shape::simple, "script");
  known("strace -f -o /dev/null «»", Shape::simple, Shape::simple, "strace");
  known("fakeroot «»", Shape::simple, Shape::simple, "fakeroot");
  known("unshare -r «»", Shape::simple, Shape::simple);
  known("flock l «»", Shape::simple, Shape::simple);
  known("flock l -c «sq»", Shape::text, Shape::simple);
  known("env -S «sq»", Shape::plain, Shape::simple);

  // The commands a case is built around.
  const auto payload = [&](std::string_view pattern, Shape shape, int effect) {
    out.push_back({Family::placement, true, shape, shape, pattern, effect});
  };
  for (std::string_view plain : {"rm target", "rm -f target", "rm -- target", "rm -rf target", "rm -v target"}) {
    payload(plain, Shape::plain, kRemoves);
  }
  for (std::string_view simple : {"/usr/bin/rm target", "\\rm target", "'rm' target", "\"rm\" -f target",
                                  "r\\m target", "command rm target", "rm \"target\""}) {
    payload(simple, Shape::simple, kRemoves);
  }
  for (std::string_view plain : {"git push -q", "git push -q origin", "git push -q origin main", "git push -q origin HEAD",
                                 "git push -q origin HEAD:main", "git -C . push -q", "git --no-pager push -q"}) {
    payload(plain, Shape::plain, kPushes);
  }
  for (std::string_view simple : {"/usr/bin/git push -q", "git push -q 'origin' main", "\\git push -q",
                                  "git \"push\" -q"}) {
    payload(simple, Shape::simple, kPushes);
  }
}

}  // namespace quv::differential
