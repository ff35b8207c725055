// Comments and here-documents: text bash never runs as a command (or runs only through a substitution in an
// unquoted body), holding quotes and brackets that open nothing, before the command that does run.
#include "command_pieces.h"

namespace quv::differential {

const std::vector<std::string_view>& strayTexts() {
  static const std::vector<std::string_view> texts = {
      "don't", "it's \"quoted", "'", "\"", "`", "$(", "(", ")", "{", "}", "\\", "'\"", "<<EOF", "'EOF'", "#",
      ";;", "$'", "don't crash on \"x", "a\\", "`date", "[[", "((", "esac", "done", "fi", "it''s", "\"'\"",
      "can't (yet)", "${x", "'$(", "x = 'y"};
  return texts;
}

const std::vector<std::string_view>& strayQuotes() {
  static const std::vector<std::string_view> texts = {
      "don't", "it's", "'", "\"", "it's \"quoted", "'\"", "don't crash on \"x", "(", ")", "{", "}", "#", ";;",
      "[[", "'EOF'", "can't (yet)", "x = 'y"};
  return texts;
}

const std::vector<std::string_view>& harmlessNames() {
  static const std::vector<std::string_view> names = {"ls", "cat", "wc", "date", "id", "head", "stat", "sort",
                                                      "uniq", "tac", "git", "npm", "make"};
  return names;
}

void addHidingPieces(std::vector<Piece>& out) {
  const auto comment = [&](std::string_view pattern, Shape accepts = Shape::text) {
    out.push_back({Family::comment, false, accepts, Shape::text, pattern});
  };
  comment("# «stray»\n«»");
  comment("echo a # «stray»\n«»");
  comment(": # «stray»\n«»");
  comment("x=1 # «stray»\n«»");
  comment("echo a;# «stray»\n«»");
  comment("echo a #«stray»\n«»");
  comment("cd . # «stray»\n«»");
  comment("true && # «stray»\n«»");
  comment("# «stray»\n# «stray»\n«»");
  comment("for i in 1; do # «stray»\n«»\ndone");
  comment("if true; then # «stray»\n«»\nfi");
  comment("{ # «stray»\n«»\n}");
  comment("f() { # «stray»\n«»\n}; f");
  comment("while true; do # «stray»\n«»\nbreak; done");
  comment("case a in # «stray»\na) «»;;\nesac", Shape::line);
  comment(R"P(echo "$(echo a # «stray»
)"
«»)P");
  comment(R"P(x=$(# «stray»
echo a); «»)P", Shape::line);
  comment("echo a | # «stray»\n«»", Shape::line);
  comment("( # «stray»\n«»\n)");
  comment("echo a \\\n# «stray»\n«»");

  const auto document = [&](std::string_view pattern, Shape accepts = Shape::text) {
    out.push_back({Family::hereDocument, false, accepts, Shape::text, pattern});
  };
  document("cat >/dev/null <<'EOF'\n«stray»\nEOF\n«»");
  document("cat >/dev/null <<\"EOF\"\n«stray»\nEOF\n«»");
  document("cat >/dev/null <<\\EOF\n«stray»\nEOF\n«»");
  document("cat >/dev/null <<EOF\n«quote»\nEOF\n«»");
  document("cat >/dev/null <<-EOF\n\t«quote»\n\tEOF\n«»");
  document("cat >/dev/null <<-'EOF'\n\t«stray»\n\tEOF\n«»");
  document("cat >/dev/null <<E\"O\"F\n«stray»\nEOF\n«»");
  document("cat >/dev/null <<'EOF'\n«stray»\n  EOF\nEOF\n«»");
  document("git commit -q --allow-empty -F - <<'EOF'\nfix: «stray»\nEOF\n«»");
  document("git commit -q --allow-empty --file=- <<EOF\nfix: «quote»\n\nbody: «quote»\nEOF\n«»");
  document(R"P(git commit -q --allow-empty -m "$(cat <<'EOF'
fix: «stray»
EOF
)" && «»)P");
  document(R"P(git commit -q --allow-empty -m "$(cat <<'MSG'
fix: «stray»

«stray»
MSG
)"
«»)P");
  document("cat <<'A' >/dev/null; cat <<'B' >/dev/null\n«stray»\nA\n«stray»\nB\n«»");
  document("cat >/dev/null <<'A' 3<<'B'\n«stray»\nA\n«stray»\nB\n«»");
  document("x=$(cat <<'EOF'\n«stray»\nEOF\n)\n«»");
  document("for i in 1; do cat >/dev/null <<'EOF'\n«stray»\nEOF\ndone\n«»");
  document("cat <<'EOF' | wc -l >/dev/null\n«stray»\nEOF\n«»");
  document("{ cat; } >/dev/null <<'EOF'\n«stray»\nEOF\n«»");
  document("cat >/dev/null <<- 'EOF'\n\t«stray»\nEOF\n«»");
  document("f() { cat >/dev/null <<'EOF'\n«stray»\nEOF\n}; f\n«»");
  document("«» <<'EOF'\n«stray»\nEOF", Shape::simple);
  document("«» <<EOF\n«quote»\nEOF", Shape::simple);
  // An unquoted body runs its substitutions.
  document("cat >/dev/null <<END\n$(«»)\nEND");
  document("cat >/dev/null <<END\n«quote» $(«»)\nEND");
  document("cat >/dev/null <<END\n`«»`\nEND", Shape::simple);
  document("cat >/dev/null <<END\n  END\n$(«»)\nEND");
  document("cat >/dev/null <<-END\n\t$(«»)\n\tEND");
  document("x=$(cat <<END\n$(«»)\nEND\n)");
  document("cat >/dev/null <<END\n${x:-$(«»)}\nEND", Shape::line);
}

}  // namespace quv::differential
