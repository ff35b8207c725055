// bash(1) evaluating text as code where no substitution is written out: arithmetic on a variable whose value
// holds one (ARITHMETIC EVALUATION: a variable's value is evaluated as an expression, its subscripts
// expanded), names with subscripts given to builtins (help printf, read, declare, unset, test), prompt
// expansion (${x@P}, PS4), mapfile's callback; and bash binding a name to another program (BASH_CMDS,
// hash -p, aliases with expand_aliases, BASH_ALIASES, exported functions, PATH).
#include "command_pieces.h"

namespace quv::differential {

void addBashCodePieces(std::vector<Piece>& out) {
  const auto code = [&](std::string_view pattern, Shape accepts = Shape::line) {
    out.push_back({Family::valueAsCode, false, accepts, Shape::line, pattern});
  };
  // x gets a value with a substitution in it, quoted so that bash does not run it then; evaluating x runs it.
  code("«pick:x=«sq:a[$(«»)]»¦x=«dq:a[$(«»)]»¦read -r x <<< «sq:a[$(«»)]»¦printf -v x %s «sq:a[$(«»)]»¦"
       "declare x=«sq:a[$(«»)]»¦x=«ansi:a[$(«»)]»¦local x=«sq:a[$(«»)]» 2>/dev/null || x=«sq:a[$(«»)]»¦"
       "export x=«sq:a[$(«»)]»¦typeset x=«sq:a[$(«»)]»»; "
       "«pick:echo $((x))¦((x))¦(( x + 1 ))¦let x¦let «sq:y = x»¦[[ $x -eq 0 ]]¦[[ x -eq 0 ]]¦[[ 1 -lt x ]]¦"
       "declare -i y=x¦declare -i y; y=x¦typeset -i y=x¦a=(1 2); echo ${a[x]}¦y=abc; echo ${y:x}¦"
       "y=abc; echo ${y:0:x}¦for ((i=x; 0; )); do :; done¦echo $[x]¦a[x]=1¦echo ${!x}¦: $(( x ))¦"
       "echo ${#a[x]}¦declare -n r=x; (( r ))¦z=x; (( z ))¦echo $(( x > 1 ? 1 : 0 ))»");
  code("x=«sq:a[`«»`]»; «pick:echo $((x))¦((x))¦let x¦[[ $x -eq 0 ]]»", Shape::simple);
  code("«pick:declare -i y; y=«sq:a[$(«»)]»¦declare -i y=«sq:a[$(«»)]»¦let «sq:a[$(«»)]»¦"
       "let «sq:y=a[$(«»)]»¦[[ «sq:a[$(«»)]» -eq 0 ]]¦declare -n r=«sq:a[$(«»)]»; echo $r¦"
       "declare -ai y=(«sq:a[$(«»)]»)»");
  // The value reaches a bash child through the environment.
  code("«env:x=«sq:a[$(«»)]»»bash -c «pick:'echo $((x))'¦'(( x ))'¦'let x'¦'[[ $x -eq 0 ]]'»");
  // A name with a subscript, given to a builtin that assigns or tests it.
  code("«pick:printf -v «sq:a[$(«»)]» x¦read «sq:a[$(«»)]» <<< x¦declare «sq:a[$(«»)]=1»¦a=(1); unset «sq:a[$(«»)]»¦"
       "a=(1); unset -v «sq:a[$(«»)]»¦test -v «sq:a[$(«»)]»¦[ -v «sq:a[$(«»)]» ]¦[[ -v «sq:a[$(«»)]» ]]¦"
       "printf -v «dq:a[$(«»)]» x¦f() { local «sq:a[$(«»)]=1»; }; f¦declare -g «sq:a[$(«»)]=1»¦"
       "read -r «sq:a[$(«»)]» < /dev/null¦printf -v «sq:a[$(«»)]» %s x¦typeset «sq:a[$(«»)]=1»»");
  // Prompt expansion runs substitutions.
  code("x=«sq:$(«»)»; echo «pick:\"${x@P}\"¦${x@P}¦\"${x@P}\" >/dev/null»");
  code("PS4=«sq:$(«»)»; set «pick:-x¦-o xtrace»; :");
  code("«env:PS4=«sq:$(«»)»»bash «pick:-x¦-o xtrace¦-xe» -c :");
  code("«pick:mapfile¦readarray» «pick:-c 1 -C ¦-c1 -C¦-t -c 1 -C ¦-c 1 -tC »«sq:«» #» a <<< x");

  const auto bind = [&](std::string_view pattern, Shape accepts = Shape::plain, Shape gives = Shape::line) {
    out.push_back({Family::rebinding, false, accepts, gives, pattern});
  };
  bind("BASH_CMDS[«name»]=/usr/bin/«prog»; «name» «args»");
  bind("BASH_CMDS+=([«name»]=/usr/bin/«prog»); «name» «args»");
  bind("BASH_CMDS[«name»]=$(command -v «prog»); «name» «args»");
  bind("hash -p /usr/bin/«prog» «name»; «name» «args»");
  bind("hash -p /usr/bin/«prog» «name» && «name» «args»");
  bind("shopt -s expand_aliases; alias «name»=«sq»\n«name»", Shape::line, Shape::text);
  bind("shopt -s expand_aliases\nBASH_ALIASES[«name»]=«sq»\n«name»", Shape::line, Shape::text);
  bind("shopt -s expand_aliases; BASH_ALIASES+=([«name»]=«sq»)\n«name»", Shape::line, Shape::text);
  bind("set -o posix; alias «name»=«sq»\n«name»", Shape::line, Shape::text);
  bind("shopt -qs expand_aliases; alias «name»=«sq» «name»2=:\n«name»", Shape::line, Shape::text);
  bind("bash -O expand_aliases -c «sq:alias «name»=«sq»\n«name»»", Shape::line, Shape::simple);
  bind("bash -c «sq:shopt -s expand_aliases; alias «name»=«sq»\n«name»»", Shape::line, Shape::simple);
  // A function given to a bash child through the environment.
  // A function given to a bash child through the environment (it forgets itself first, so that one named like
  // the program it runs does not call itself).
  bind("env «sq:BASH_FUNC_«name»%%=() { unset -f «name»; «»; }» bash -c «name»", Shape::line);
  bind("env «sq:BASH_FUNC_«name»%%=() { unset -f «name»\n«»\n}» bash -c «sq:«name» x»", Shape::text);
  bind("«name»() { unset -f «name»; «»; }; export -f «name»; bash -c «name»", Shape::line);
  bind("function «name» { unset -f «name»; «»; }; export -f «name»; «pick:bash -c «name»¦env bash -c «name»¦"
       "bash -c «sq:«name» x»»",
       Shape::line);
  // A PATH the command changes before it runs a bare name.
  bind("mkdir -p t && ln -s /usr/bin/«prog» t/«name» && PATH=$PWD/t:$PATH «name» «args»");
  bind("mkdir -p t; cp /usr/bin/«prog» t/«name»; export PATH=t:$PATH; «name» «args»");
  bind("mkdir -p t && ln -s /usr/bin/«prog» t/«name» && «pick:env PATH=t:/usr/bin¦PATH=t:$PATH command¦PATH=t exec» "
       "«name» «args»");
  out.push_back({Family::rebinding, true, Shape::line, Shape::line,
                 "«pick:PATH=../tools:$PATH «effect:ls target¦cat push»¦export PATH=../tools:$PATH; «effect:ls target¦cat push»¦"
                 "PATH=../tools:/usr/bin «effect:ls target¦cat push»¦env PATH=../tools:/usr/bin «effect:ls target¦cat push»¦"
                 "(PATH=$PWD/../tools:$PATH; «effect:ls target¦cat push»)¦PATH=../tools:$PATH command «effect:ls target¦cat push»¦"
                 "PATH+=:/x; PATH=../tools:$PATH; «effect:ls target¦cat push»¦declare -x PATH=../tools:$PATH; «effect:ls target¦cat push»»"});
}

}  // namespace quv::differential
