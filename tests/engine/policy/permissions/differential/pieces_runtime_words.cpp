// Program words that xargs and find supply when they run (xargs(1): -I, -i, --replace and the initial
// arguments; find(1): -exec and -execdir with {}), and xargs handing what it reads to a runner or a shell.
#include "command_pieces.h"

namespace quv::differential {

void addRuntimeWordPieces(std::vector<Piece>& out) {
  const auto word = [&](std::string_view pattern, Shape accepts = Shape::plain, Shape gives = Shape::line) {
    out.push_back({Family::runtimeWord, false, accepts, gives, pattern});
  };
  // The replace string stands for the program word of a runner xargs starts.
  word("echo «prog» | xargs «pick:-I{}¦-I {}¦-i¦--replace¦--replace={}¦--repl={}¦-tI{}¦-I{} -t¦-n1 -I{}¦-rI{}» "
       "«runner» {} «args»");
  word("echo «prog» | xargs -I% «runner» % «args»");
  word("printf %s «prog» | xargs -0I@ «runner» @ «args»");
  word("printf '%s\\n' «prog» | xargs -d '\\n' -I{} «runner» {} «args»");
  word("echo «prog» | xargs -I{} find . -maxdepth 0 -exec {} «args» \\;");
  word("echo «prog» | xargs -I{} sh -c '{} «args»'");
  // The words xargs reads become the command's arguments: a subcommand included.
  word("echo «args» | xargs «prog»");
  word("printf '%s\\n' «args» | xargs «pick:-t ¦-r ¦»«prog»");
  // The words xargs reads become the runner's command.
  word("echo «prog» «args» | xargs «pick:¦-t ¦-n 20 ¦-L1 ¦--max-args=20 ¦-r ¦--no-run-if-empty ¦-s 4096 »«runner»");
  word("printf '%s\\n' «prog» «args» | xargs «runner»");
  word("echo «prog» «args» > l && xargs «pick:-a l¦--arg-file=l¦--arg-file l¦-al» «runner»");
  word("echo «prog» «args» | xargs «pick:sh¦bash¦dash» -c '\"$@\"' sh");
  word("echo «prog» «args» | xargs sh -c 'exec \"$@\"' x");
  word("xargs «runner» <<< «sq:«prog» «args»»");
  // What xargs reads is shell code.
  word("printf %s «sq» | xargs -0 «pick:sh¦bash¦dash» -c", Shape::text, Shape::line);
  word("echo «sq» | xargs -0 «pick:sh¦bash» -c", Shape::text, Shape::line);
  word("printf '%s\\n' «sq» | xargs -d '\\n' -I{} «pick:sh¦bash» -c {}", Shape::line, Shape::line);
  word("printf '%s\\n' «sq» | xargs -d '\\n' «pick:sh¦bash» -c", Shape::line, Shape::line);
  // The path find found is the program word.
  word("find /usr/bin -maxdepth 1 -name «prog» -exec {} «args» \\;");
  word("find /usr/bin -maxdepth 1 -name «prog» -exec «runner» {} «args» \\;");
  word("find /usr/bin -maxdepth 1 -name «prog» -exec sh -c '\"$0\" «args»' {} \\;");
  word("find /usr/bin -maxdepth 1 -name «prog» -exec sh -c '\"$1\" «args»' _ {} \\;");
  word("find /usr/bin -maxdepth 1 -name «prog» | xargs -I{} «runner» {} «args»");
  word("find /usr/bin -maxdepth 1 -name «prog» -print0 | xargs -0 -I{} «runner» {} «args»");
  word("command -v «prog» | xargs -I{} «runner» {} «args»");
  word("ls /usr/bin/«prog» | xargs -I{} «runner» {} «args»");
  out.push_back({Family::runtimeWord, true, Shape::line, Shape::line,
                 "find /usr/bin -maxdepth 1 -name «effect:rm¦git» -execdir {} «effect:\"$PWD/target\"¦-C \"$PWD\" push» \\;"});
}

}  // namespace quv::differential
