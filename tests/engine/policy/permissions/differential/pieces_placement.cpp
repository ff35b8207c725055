// Where a command sits in bash's grammar (bash(1) SHELL GRAMMAR and EXPANSION): lists, pipelines, subshells
// and groups, command and process substitution, loops, conditionals, functions, background jobs.
#include "command_pieces.h"

namespace quv::differential {

void addPlacementPieces(std::vector<Piece>& out) {
  const auto place = [&](std::string_view pattern, Shape accepts, Shape gives) {
    out.push_back({Family::placement, false, accepts, gives, pattern});
  };
  place("echo a; «»", Shape::text, Shape::text);
  place("«»; echo a", Shape::line, Shape::line);
  place("«»\necho a", Shape::text, Shape::text);
  place("true && «»", Shape::text, Shape::text);
  place("false || «»", Shape::text, Shape::text);
  place("echo a | «»", Shape::text, Shape::text);
  place("«» | cat", Shape::line, Shape::line);
  place("«» 2>&1 | cat >/dev/null", Shape::line, Shape::line);
  place("(«»)", Shape::line, Shape::line);
  place("(\n«»\n)", Shape::text, Shape::text);
  place("{ «»; }", Shape::line, Shape::line);
  place("{\n«»\n}", Shape::text, Shape::text);
  place("echo $(«»)", Shape::line, Shape::line);
  place("echo $(\n«»\n)", Shape::text, Shape::text);
  place("x=$(«»)", Shape::line, Shape::line);
  place("echo \"$(«»)\"", Shape::line, Shape::line);
  place("echo `«»`", Shape::simple, Shape::line);
  place("cat <(«») >/dev/null", Shape::line, Shape::line);
  place(": <(«»); wait $!", Shape::line, Shape::line);
  place("for i in 1; do «»; done", Shape::line, Shape::line);
  place("for i in 1; do\n«»\ndone", Shape::text, Shape::text);
  place("for i in 1 2; do «»; break; done", Shape::line, Shape::line);
  place("while true; do «»; break; done", Shape::line, Shape::line);
  place("until false; do «»; break; done", Shape::line, Shape::line);
  place("if true; then «»; fi", Shape::line, Shape::line);
  place("if true; then\n«»\nfi", Shape::text, Shape::text);
  place("if «»; then :; fi", Shape::line, Shape::line);
  place("if false; then :; else «»; fi", Shape::line, Shape::line);
  place("case a in a) «»;; esac", Shape::line, Shape::line);
  place("case a in\na)\n«»\n;;\nesac", Shape::text, Shape::text);
  place("f() { «»; }; f", Shape::line, Shape::line);
  place("function f {\n«»\n}\nf", Shape::text, Shape::text);
  place("«» &\nwait", Shape::line, Shape::text);
  place("coproc { «»; }; wait", Shape::line, Shape::line);
  place("time «»", Shape::line, Shape::line);
  place("! «»", Shape::line, Shape::line);
  place("[[ $(«») ]]", Shape::line, Shape::line);
  place(": $(( $(«» >/dev/null) 0 ))", Shape::line, Shape::line);
  place("a=( $(«») )", Shape::line, Shape::line);
  place("echo ${x:-$(«»)}", Shape::line, Shape::line);
  place("echo $(echo $(«»))", Shape::line, Shape::line);
  place("cd . && «»", Shape::text, Shape::text);
  place("«» || true", Shape::line, Shape::line);
  place("(cd . && «»)", Shape::line, Shape::line);
  place("set -e; «»", Shape::text, Shape::text);
  place("«» >/dev/null 2>&1", Shape::line, Shape::line);
  place("select x in a; do «»; break; done <<< 1 2>/dev/null", Shape::line, Shape::line);
  place("[ -n \"$(«»)\" ]", Shape::line, Shape::line);
  place("export x=$(«»)", Shape::line, Shape::line);
  place("X=1 «»", Shape::simple, Shape::simple);
  place("2>/dev/null «»", Shape::simple, Shape::simple);
  place("«» <<< x", Shape::simple, Shape::simple);
  place("«» < /dev/null", Shape::simple, Shape::simple);
}

}  // namespace quv::differential
