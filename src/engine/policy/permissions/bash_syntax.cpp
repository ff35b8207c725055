#include "engine/policy/permissions/bash_syntax.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>

extern "C" const TSLanguage* tree_sitter_bash(void);

namespace quv::bash_command {
namespace {

// The parser reports its progress every hundred steps; a command reads in two steps a byte or so, however it
// nests. A parse that takes more than this many reports for its size is ended and reads as too large.
constexpr std::size_t kReportsPerByte = 4;  // bytes per report allowed: size / 4 reports
constexpr std::size_t kReportsAtLeast = 256;
// The bytes of the commands' texts and words kept for one command line: a command nested in substitutions
// holds the text of those inside it, so deep nesting would keep the square of its size.
constexpr std::size_t kMaxKeptBytes = 16 * 1024 * 1024;
// Here-documents whose end the grammar reads where bash does not are mended this often before the text counts
// as unreadable.
constexpr int kMaxMends = 8;

struct ParserFree {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeFree {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};

struct Progress {
  std::size_t reports = 0;
  std::size_t limit = 0;
};

bool onProgress(TSParseState* state) {
  auto* progress = static_cast<Progress*>(state->payload);
  return ++progress->reports > progress->limit;
}

struct Source {
  std::string_view text;
};

const char* readSource(void* payload, uint32_t at, TSPoint, uint32_t* length) {
  const std::string_view text = static_cast<Source*>(payload)->text;
  if (at >= text.size()) {
    *length = 0;
    return "";
  }
  *length = static_cast<uint32_t>(text.size() - at);
  return text.data() + at;
}

// One parser a thread, made on first use (its stacks are kept between parses).
TSParser* threadParser() {
  thread_local const std::unique_ptr<TSParser, ParserFree> parser = [] {
    std::unique_ptr<TSParser, ParserFree> made(ts_parser_new());
    if (made && !ts_parser_set_language(made.get(), tree_sitter_bash())) made.reset();
    return made;
  }();
  return parser.get();
}

std::unique_ptr<TSTree, TreeFree> parse(std::string_view text) {
  TSParser* parser = threadParser();
  if (!parser) return nullptr;
  ts_parser_reset(parser);  // a parse that was ended would otherwise be resumed
  Source source{text};
  Progress progress{0, kReportsAtLeast + text.size() / kReportsPerByte};
  TSParseOptions options{};
  options.payload = &progress;
  options.progress_callback = onProgress;
  TSInput input{};
  input.payload = &source;
  input.read = readSource;
  input.encoding = TSInputEncodingUTF8;
  return std::unique_ptr<TSTree, TreeFree>(ts_parser_parse_with_options(parser, nullptr, input, options));
}

bool is(TSNode node, std::string_view type) { return type == ts_node_type(node); }

// Calls `visit` for each child of `node`, with its field name (or null), in order.
template <class Visit>
void eachChild(TSNode node, Visit&& visit) {
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      visit(ts_tree_cursor_current_node(&cursor), ts_tree_cursor_current_field_name(&cursor));
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The grammar reads a lone "-" right before a redirection of a numbered descriptor ("cat - 2>&1") as nothing
// at all: no node holds it, while bash passes it to the command as a word.
bool isDroppedDash(std::string_view gap) {
  const std::size_t first = gap.find_first_not_of(" \t");
  return first != std::string_view::npos && gap[first] == '-' &&
         gap.find_first_not_of(" \t", first + 1) == std::string_view::npos;
}

// Whether text that is more than blanks and line continuations lies in a node without being in any of its
// children: text the grammar passed over, which bash does read. A here-document's body is its own text, and
// the dash above is read by the walk.
bool dropsText(TSNode root, std::string_view source) {
  std::vector<TSNode> stack{root};
  while (!stack.empty()) {
    const TSNode node = stack.back();
    stack.pop_back();
    if (ts_node_child_count(node) == 0 || is(node, "heredoc_body") || is(node, "ERROR")) continue;
    std::size_t at = ts_node_start_byte(node);
    std::size_t children = 0;
    bool dropped = false;
    const auto gap = [&](std::size_t end) {
      const std::string_view text = source.substr(at, end > at ? end - at : 0);
      for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\\' && k + 1 < text.size() && text[k + 1] == '\n') {
          ++k;
        } else if (!isBlank(text[k])) {
          // Only right after the statement's body, where the walk reads it.
          const bool dash = is(node, "redirected_statement") && children == 1 && isDroppedDash(text);
          dropped = dropped || !dash;
          return;
        }
      }
    };
    eachChild(node, [&](TSNode child, const char*) {
      gap(ts_node_start_byte(child));
      at = std::max<std::size_t>(at, ts_node_end_byte(child));
      ++children;
      stack.push_back(child);
    });
    gap(ts_node_end_byte(node));
    if (dropped) return true;
  }
  return false;
}

// A word being put together from the nodes it is made of: its value with quotes and backslashes removed, and
// whether bash takes it as written (nothing in it expands: no parameter, substitution, glob or brace list).
struct WordBuilder {
  Token token;
  std::size_t braceOpen = std::string::npos;
  bool braceList = false;
  bool strayBreak = false;

  void unquoted(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      const char next = i + 1 < text.size() ? text[i + 1] : '\0';
      if (c == '\\') {
        if (i + 1 < text.size() && next != '\n') token.value += next;
        ++i;
        token.quoted = true;
        continue;
      }
      if (c == '\n' || c == '\r') strayBreak = true;  // bash ends a word at a line break; the grammar did not
      if (c == '$' && i + 1 < text.size() && !isBlank(next)) token.literal = false;
      if (c == '*' || c == '?' || c == '[') token.literal = false;
      if ((c == '@' || c == '!' || c == '+') && next == '(') token.literal = false;
      if (c == '{') braceOpen = token.value.size();
      if (braceOpen != std::string::npos && (c == ',' || (c == '.' && next == '.'))) braceList = true;
      if (c == '}' && braceList) token.literal = false;
      token.value += c;
    }
  }

  // The inside of double quotes: a backslash escapes only "$", "`", '"', "\" and a line break.
  void doubleQuoted(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && std::string_view("$`\"\\\n").find(text[i + 1]) != std::string_view::npos) {
        if (text[i + 1] != '\n') token.value += text[i + 1];
        ++i;
      } else {
        token.value += text[i];
      }
    }
  }

  void expanding(std::string_view text) {
    token.value += text;
    token.literal = false;
  }
};

class Reader {
 public:
  Reader(std::string_view source, std::string_view original, Script& out)
      : source_(source), original_(original), out_(out) {}

  // A change of the text under which the grammar reads it as bash does: a here-document's end read on an
  // indented delimiter line that bash does not end it on (its first blank becomes a letter), a delimiter
  // quoted in part (quoted whole instead, which bash reads alike).
  struct Mend {
    std::size_t at = 0;
    std::string text;
  };
  const std::vector<Mend>& mends() const { return mends_; }
  const std::vector<std::string>& expandingBodies() const { return expandingBodies_; }

  // Every simple command under `root`, in the order of its first byte.
  void walkAll(TSNode root) {
    walk(root);
    order();
    out_.quotedCode = quotedCode_;
    out_.evaluates = evaluates_;
  }

 private:
  void walk(TSNode root) {
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    std::vector<std::string_view> parents;
    for (;;) {
      const TSNode node = ts_tree_cursor_current_node(&cursor);
      const bool descend = visit(node, parents.empty() ? std::string_view() : parents.back());
      if (descend && ts_tree_cursor_goto_first_child(&cursor)) {
        parents.emplace_back(ts_node_type(node));
        continue;
      }
      bool done = false;
      while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
        if (!ts_tree_cursor_goto_parent(&cursor)) {
          done = true;
          break;
        }
        parents.pop_back();
      }
      if (done) break;
    }
    ts_tree_cursor_delete(&cursor);
  }

  std::string_view text(TSNode node) const {
    const uint32_t begin = ts_node_start_byte(node), end = ts_node_end_byte(node);
    return source_.substr(begin, end - begin);
  }

  bool visit(TSNode node, std::string_view parent) {
    const std::string_view type = ts_node_type(node);
    if (ts_node_is_missing(node) || type == "ERROR") out_.unreadable = true;
    if (type == "ERROR") mendError(node);
    if (type == "comment") return false;
    if (type == "heredoc_start") requote(node);
    if (type == "((" || type == "arithmetic_expansion" || type == "c_style_for_statement" || type == "test_command" ||
        type == "subscript" || type == "expansion") {
      evaluates_ = true;  // bash evaluates values here: as arithmetic, as a name with a subscript, as a prompt
    }
    if ((type == "raw_string" || type == "ansi_c_string") &&
        (text(node).find("$(") != std::string_view::npos || text(node).find('`') != std::string_view::npos)) {
      quotedCode_ = true;  // wherever it stands, in a test or an arithmetic command as much as in a word
    }
    if (type == "negated_command") negatedKeyword(node);
    if (type == "file_redirect" || type == "herestring_redirect") splitLines(node);  // "2>f⏎\⏎rm x"
    if (type == "command" || type == "declaration_command" || type == "unset_command") {
      splitLines(node);
      if (type == "command") {
        keywordPrefix(node);
        reservedWord(node);
      }
      if (!emittedBodies_.contains(node.id)) emit(node, {});
      return true;
    }
    if (type == "redirected_statement") {
      std::optional<TSNode> body;
      std::vector<TSNode> redirects;
      eachChild(node, [&](TSNode child, const char* field) {
        if (field && std::string_view(field) == "body") {
          body = child;
        } else if (field && std::string_view(field) == "redirect") {
          redirects.push_back(child);
        }
      });
      // The grammar gives a list, a pipeline or a negation the redirections of its last command ("a && b >f",
      // "! b >f"), which bash gives that command.
      std::optional<TSNode> target = body;
      while (target && (is(*target, "list") || is(*target, "pipeline") || is(*target, "negated_command"))) {
        std::optional<TSNode> last;
        eachChild(*target, [&](TSNode child, const char*) {
          if (ts_node_is_named(child) && !is(child, "comment")) last = child;
        });
        target = last;
      }
      // A dash the grammar passed over between the body and the first redirection is the command's last word.
      std::optional<std::size_t> dash;
      if (body && !redirects.empty()) {
        const std::size_t from = ts_node_end_byte(*body), to = ts_node_start_byte(redirects.front());
        if (to > from && isDroppedDash(source_.substr(from, to - from))) dash = source_.find('-', from);
      }
      if (target && (is(*target, "command") || is(*target, "declaration_command") || is(*target, "unset_command"))) {
        emittedBodies_.insert(target->id);
        emit(*target, redirects, dash);
      } else if (!redirects.empty()) {
        emit(std::nullopt, redirects);
      }
      return true;
    }
    if (type == "variable_assignments") {
      emit(node, {});
      return true;
    }
    if (type == "variable_assignment" && parent != "command" && parent != "declaration_command" &&
        parent != "variable_assignments" && parent != "c_style_for_statement") {
      emitAssignment(node);
      return true;
    }
    return true;
  }

  void add(WordBuilder& word, TSNode node) const {
    const std::string_view type = ts_node_type(node);
    const std::string_view raw = text(node);
    if (type == "word" || type == "number" || type == "extglob_pattern" || type == "variable_name" ||
        type == "file_descriptor" || type == "special_variable_name" || type == "test_operator" ||
        type == "command_name" || type == "concatenation") {
      if (ts_node_child_count(node) == 0) {
        word.unquoted(raw);
        return;
      }
      addChildren(word, node, [&](std::string_view gap) { word.unquoted(gap); });
    } else if (type == "raw_string") {
      word.token.value += raw.substr(1, raw.size() >= 2 ? raw.size() - 2 : 0);
      word.token.quoted = true;
    } else if (type == "ansi_c_string") {
      if (raw.size() >= 3) decodeANSIQuoted(raw.substr(2, raw.size() - 3), word.token.value);
      word.token.quoted = true;
    } else if (type == "string" || type == "translated_string") {
      word.token.quoted = true;
      addChildren(word, node, [&](std::string_view gap) { word.doubleQuoted(gap); });
    } else if (type == "string_content") {
      word.doubleQuoted(raw);
    } else if (type == "\"" || (type == "$" && !ts_node_is_named(node) && isTranslatedStringStart(node))) {
      // The quotes of a string, and the "$" of $"…".
    } else if (type == "array") {
      word.token.value += raw;
    } else if (!ts_node_is_named(node) && !raw.empty() &&
               std::all_of(raw.begin(), raw.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      word.unquoted(raw);  // the keyword of a declaration ("export", "declare", "unset")
    } else {
      if (type == "process_substitution") word.token.substitution = true;
      word.expanding(raw);
    }
  }

  // "$" right before a double-quoted string: bash's $"…".
  bool isTranslatedStringStart(TSNode node) const {
    const TSNode next = ts_node_next_sibling(node);
    return !ts_node_is_null(next) && is(next, "string") && ts_node_start_byte(next) == ts_node_end_byte(node);
  }

  // The children of `node` in order; the text between them (not covered by a child) goes to `gap`.
  template <class Gap>
  void addChildren(WordBuilder& word, TSNode node, Gap&& gap) const {
    std::size_t at = ts_node_start_byte(node);
    eachChild(node, [&](TSNode child, const char*) {
      const std::size_t begin = ts_node_start_byte(child);
      if (begin > at) gap(source_.substr(at, begin - at));
      add(word, child);
      at = ts_node_end_byte(child);
    });
    if (ts_node_end_byte(node) > at) gap(source_.substr(at, ts_node_end_byte(node) - at));
  }

  // One token from adjacent nodes (bash's word is every piece up to a blank or an operator).
  Token word(const std::vector<TSNode>& pieces) {
    WordBuilder builder;
    for (const TSNode piece : pieces) {
      if (is(piece, "$") && !ts_node_is_named(piece) && isTranslatedStringStart(piece)) continue;
      add(builder, piece);
    }
    builder.token.begin = ts_node_start_byte(pieces.front());
    builder.token.end = ts_node_end_byte(pieces.back());
    if (builder.strayBreak) out_.unreadable = true;
    return builder.token;
  }

  // Whether only line continuations (a backslash before a line break, which bash removes before it reads a
  // word) stand between two bytes: the grammar reads "r\<newline>m" as two words, bash as "rm".
  bool joined(std::size_t end, std::size_t begin) const {
    while (end < begin) {
      if (begin - end < 2 || source_[end] != '\\' || source_[end + 1] != '\n') return false;
      end += 2;
    }
    return true;
  }

  // Groups of nodes that touch, each group one word.
  std::vector<std::vector<TSNode>> adjacent(const std::vector<TSNode>& nodes) const {
    std::vector<std::vector<TSNode>> groups;
    for (const TSNode node : nodes) {
      if (!groups.empty() && joined(ts_node_end_byte(groups.back().back()), ts_node_start_byte(node))) {
        groups.back().push_back(node);
      } else {
        groups.push_back({node});
      }
    }
    return groups;
  }

  static Token op(std::size_t begin, std::size_t end, std::string value) {
    Token t;
    t.begin = begin;
    t.end = end;
    t.value = std::move(value);
    t.op = true;
    return t;
  }

  // The tokens of one redirection: the operator (with its descriptor), then its target. Words the grammar
  // reads as further targets ("rm>out -rf x") are the command's words for bash.
  void redirect(TSNode node, std::vector<Token>& tokens, SimpleCommand& command) {
    const std::string_view type = ts_node_type(node);
    std::string descriptor;
    std::size_t begin = ts_node_start_byte(node);
    std::optional<Token> oper;
    std::vector<TSNode> targets;
    std::optional<TSNode> start, body, end;
    std::vector<TSNode> nested;
    eachChild(node, [&](TSNode child, const char* field) {
      const std::string_view childType = ts_node_type(child);
      if (field && std::string_view(field) == "descriptor") {
        descriptor = std::string(text(child));
      } else if (!ts_node_is_named(child) && !oper && targets.empty() && !start) {
        oper = op(begin, ts_node_end_byte(child), descriptor + std::string(text(child)));
      } else if (childType == "heredoc_start") {
        start = child;
      } else if (childType == "heredoc_body") {
        body = child;
      } else if (childType == "heredoc_end") {
        end = child;
      } else if (childType == "file_redirect" || childType == "herestring_redirect") {
        nested.push_back(child);
      } else if (type != "heredoc_redirect" && childType != "comment") {
        targets.push_back(child);
      }
    });
    if (!oper) return;
    tokens.push_back(*oper);
    if (start) {
      tokens.push_back(delimiter(*start));
      document(tokens.back(), oper->value.find("<<-") != std::string::npos, start, body, end, command);
    }
    for (const auto& group : adjacent(targets)) tokens.push_back(word(group));
    for (const TSNode inner : nested) redirect(inner, tokens, command);
  }

  // Valid bash the grammar cannot parse, mended so that what runs is read: a "for" or "select" loop whose body
  // is a brace group (the keyword becomes blanks: its words read as a command, the group as a group), an
  // extended glob "@(a|b)" (its parentheses and bars become glob characters), and a second here-document on the
  // operator's line (its operator becomes blanks: its body is read as commands).
  void mendError(TSNode error) {
    std::vector<TSNode> children;
    eachChild(error, [&](TSNode child, const char*) { children.push_back(child); });
    if (children.empty()) return;
    const TSNode first = children.front();
    if ((is(first, "for") || is(first, "select")) && !ts_node_is_named(first) && children.size() > 2 &&
        is(children[1], "variable_name")) {
      const bool braced = std::any_of(children.begin(), children.end(),
                                      [&](TSNode child) { return is(child, "word") && text(child) == "{"; });
      if (braced) mends_.push_back(Mend{ts_node_start_byte(first), std::string(text(first).size(), ' ')});
      return;
    }
    if (children.size() == 1 && is(first, "word") && text(first).size() == 1 &&
        std::string_view("@!+*?").find(text(first)) != std::string_view::npos) {
      const std::size_t open = ts_node_end_byte(first);
      if (open >= source_.size() || source_[open] != '(') return;
      int depth = 0;
      std::string mended;
      for (std::size_t at = open; at < source_.size(); ++at) {
        const char c = source_[at];
        if (std::string_view(" \t\n\r'\"\\$`;&<>").find(c) != std::string_view::npos) return;
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        mended += c == '(' || c == ')' || c == '|' ? '*' : c;
        if (depth == 0) {
          mends_.push_back(Mend{open, mended});
          return;
        }
      }
      return;
    }
    if (children.size() == 1 && is(first, "<")) {
      const TSNode next = ts_node_next_sibling(error);
      if (!ts_node_is_null(next) && is(next, "file_redirect") && ts_node_start_byte(next) == ts_node_end_byte(error)) {
        TSNode target = next;
        eachChild(next, [&](TSNode child, const char* field) {
          if (field && std::string_view(field) == "destination") target = child;
        });
        const std::size_t begin = ts_node_start_byte(error);
        mends_.push_back(Mend{begin, std::string(ts_node_end_byte(target) - begin, ' ')});
      }
    }
  }

  // A reserved word the grammar read as a command's name ("done", "fi", "do …"): it read the text otherwise
  // than bash, and what it left out cannot be known.
  void reservedWord(TSNode command) {
    static constexpr std::string_view kReserved[] = {"do",   "done", "then", "fi",     "elif",  "else", "esac",
                                                     "while", "until", "for", "select", "case", "if",   "in",
                                                     "function", "{", "}", "[[", "]]"};
    std::optional<TSNode> name;
    eachChild(command, [&](TSNode child, const char* field) {
      if (field && std::string_view(field) == "name") name = child;
    });
    if (!name) return;
    const std::string_view word = text(*name);
    if (std::find(std::begin(kReserved), std::end(kReserved), word) != std::end(kReserved)) out_.unreadable = true;
  }

  // "! for …", "! while …", "! ! x=1 cmd": the grammar reads the keyword (or the second "!") as a program; the
  // "!" becomes a blank (what runs is the same, only its status is negated).
  void negatedKeyword(TSNode negated) {
    static constexpr std::string_view kCompound[] = {"for", "while", "until", "if", "case", "select", "{", "(", "[[",
                                                     "function", "time", "coproc", "!"};
    std::optional<TSNode> bang, inner;
    eachChild(negated, [&](TSNode child, const char*) {
      if (!bang) bang = child;
      else if (!inner) inner = child;
    });
    if (!bang || !inner || !is(*inner, "command") || text(*bang) != "!") return;
    std::optional<TSNode> name;
    eachChild(*inner, [&](TSNode child, const char* field) {
      if (field && std::string_view(field) == "name") name = child;
    });
    if (name && std::find(std::begin(kCompound), std::end(kCompound), text(*name)) != std::end(kCompound)) {
      mends_.push_back(Mend{ts_node_start_byte(*bang), " "});
    }
  }

  // "f⏎\⏎rm x": the grammar joins the words across a line break when a line continuation stands on the next line
  // (to the command, or to a redirection as more of its words), where bash ends the command at the break (the
  // continuation only joins the empty line to the next). The continuations become blanks, and the break ends the
  // command for the grammar too.
  void splitLines(TSNode command) {
    std::optional<std::size_t> at;
    eachChild(command, [&](TSNode child, const char*) {
      const std::size_t begin = ts_node_start_byte(child);
      if (at && begin > *at) {
        const std::string_view gap = source_.substr(*at, begin - *at);
        bool bare = false;
        for (std::size_t k = 0; k < gap.size(); ++k) bare = bare || (gap[k] == '\n' && (k == 0 || gap[k - 1] != '\\'));
        if (bare) {
          bool mended = false;
          for (std::size_t k = 0; k + 1 < gap.size(); ++k) {
            if (gap[k] == '\\' && gap[k + 1] == '\n') {
              mends_.push_back(Mend{*at + k, "  "});
              mended = true;
            }
          }
          if (!mended) out_.unreadable = true;
        }
      }
      at = ts_node_end_byte(child);
    });
  }

  // "coproc" and "time" before a compound command ("coproc { …; }", "coproc NAME ( … )", "time while …") are
  // read by the grammar as a program and its words: they (and coproc's name) are mended into blanks, so that the
  // compound command is read, which is what runs.
  void keywordPrefix(TSNode command) {
    static constexpr std::string_view kOpeners[] = {"{", "(", "((", "select", "for", "while", "until", "if", "case",
                                                    "[[", "function", "!"};
    std::vector<TSNode> words;
    eachChild(command, [&](TSNode child, const char*) { words.push_back(child); });
    if (words.size() < 2 || !is(words[0], "command_name")) return;
    const std::string_view name = text(words[0]);
    if (name != "coproc" && name != "time") return;
    std::size_t next = 1;
    if (name == "time") {
      while (next < words.size() && (text(words[next]) == "-p" || text(words[next]) == "--")) ++next;
    }
    const auto opens = [&](std::size_t k) {
      if (k >= words.size()) return false;
      const std::string_view word = text(words[k]);
      return std::find(std::begin(kOpeners), std::end(kOpeners), word) != std::end(kOpeners) || word.starts_with("(") ||
             word.starts_with("{");
    };
    if (!opens(next) && !(name == "coproc" && opens(next + 1))) return;
    const std::size_t end = opens(next) ? ts_node_start_byte(words[next]) : ts_node_start_byte(words[next + 1]);
    const std::size_t begin = ts_node_start_byte(words[0]);
    mends_.push_back(Mend{begin, std::string(end - begin, ' ')});
  }

  // A delimiter quoted in part ("E'O'F") that the grammar does not read: quoted whole, of the same length.
  void requote(TSNode start) {
    const std::string_view raw = text(start);
    const Token value = delimiter(start);
    const bool whole = raw.size() >= 2 && (raw.front() == '\'' || raw.front() == '"') && raw.back() == raw.front();
    if (!value.quoted || whole || raw.size() != value.value.size() + 2 ||
        value.value.find_first_of("'\"\\") != std::string::npos) {
      return;
    }
    mends_.push_back(Mend{ts_node_start_byte(start), "'" + value.value + "'"});
  }

  // A here-document's delimiter: quotes and backslashes removed, quoted when any stood in it.
  Token delimiter(TSNode start) const {
    Token t;
    t.begin = ts_node_start_byte(start);
    t.end = ts_node_end_byte(start);
    for (const char c : text(start)) {
      if (c == '\'' || c == '"' || c == '\\') {
        t.quoted = true;
      } else {
        t.value += c;
      }
    }
    return t;
  }

  // A here-document's body, checked against bash's rule for its end: the first line that is the delimiter
  // (for "<<-" once its leading tabs are gone).
  void document(const Token& delimiter, bool stripTabs, std::optional<TSNode> start, std::optional<TSNode> body,
                std::optional<TSNode> end, SimpleCommand& command) {
    const std::optional<std::size_t> treeEnd = end ? std::optional(ts_node_start_byte(*end)) : std::nullopt;
    const std::size_t treeLine = treeEnd ? source_.rfind('\n', *treeEnd == 0 ? 0 : *treeEnd - 1) + 1 : 0;
    // The body begins where the grammar's does, or (empty) on the line the grammar ends it on.
    const bool emptyBody = !body || ts_node_start_byte(*body) == ts_node_end_byte(*body);
    std::size_t from = !emptyBody ? ts_node_start_byte(*body) : treeEnd ? treeLine : source_.size();
    // A "<<-" body's leading tabs may lie before the grammar's start.
    while (from > 0 && from < source_.size() && (source_[from - 1] == '\t' || source_[from - 1] == ' ')) --from;
    // Bash's body begins on the line after the operator's; the grammar's must too (it may take a line of the
    // body for more of the command, as a backslash at a line's end).
    const std::size_t afterOperator = start ? source_.find('\n', ts_node_end_byte(*start)) : std::string_view::npos;
    if (afterOperator != std::string_view::npos && from < source_.size() && from != afterOperator + 1) {
      out_.unreadable = out_.hereDocument = true;
    }
    std::optional<std::size_t> bashEnd;
    std::size_t line = from;
    while (line < source_.size()) {
      const std::size_t lineEnd = std::min(source_.find('\n', line), source_.size());
      std::string_view content = source_.substr(line, lineEnd - line);
      if (stripTabs) {
        while (!content.empty() && content.front() == '\t') content.remove_prefix(1);
      }
      if (content == delimiter.value) {
        bashEnd = line;
        break;
      }
      line = lineEnd + 1;
    }
    const bool startsLine = from == 0 || from >= source_.size() || source_[from - 1] == '\n';
    if (!startsLine) {
      out_.unreadable = out_.hereDocument = true;
    } else if (treeEnd && bashEnd != treeLine) {
      // Read as ending on a line bash does not end it on: an indented delimiter is mended, anything else cannot
      // be trusted.
      const std::string_view indent = source_.substr(treeLine, *treeEnd - treeLine);
      if (mends_.empty() && !indent.empty() && indent.find_first_not_of(" \t") == std::string_view::npos &&
          (!bashEnd || *bashEnd > treeLine)) {
        mends_.push_back(Mend{treeLine, "_"});
      } else {
        out_.unreadable = out_.hereDocument = true;
      }
    } else if (!treeEnd && bashEnd) {
      out_.unreadable = out_.hereDocument = true;
    }
    (void)start;
    HereDocument doc;
    doc.expands = !delimiter.quoted;
    const std::size_t bodyEnd = bashEnd.value_or(source_.size());
    if (bodyEnd > from) doc.body = std::string(original_.substr(from, bodyEnd - from));
    // The grammar finds "$(…)" in an expanding body but not backticks, which are read apart, nor an expansion
    // that begins a line after blanks: the blank before it is mended into a letter.
    if (doc.expands && doc.body.find('`') != std::string::npos) expandingBodies_.push_back(doc.body);
    if (doc.expands && mends_.empty()) {
      for (std::size_t at = from; at < bodyEnd;) {
        const std::size_t lineEnd = std::min(source_.find('\n', at), bodyEnd);
        std::size_t first = at;
        while (first < lineEnd && (source_[first] == ' ' || source_[first] == '\t')) ++first;
        if (first > at && first < lineEnd && source_[first] == '$') mends_.push_back(Mend{first - 1, "_"});
        at = lineEnd + 1;
      }
    }
    command.documents.push_back(std::move(doc));
  }

  void emitAssignment(TSNode node) { emit(node, {}); }

  // One simple command from the children of `body` (a command, a declaration, assignments standing alone) and
  // the redirections that follow it.
  void emit(std::optional<TSNode> body, const std::vector<TSNode>& redirects,
            std::optional<std::size_t> dash = std::nullopt) {
    // What the command would keep is at least its span: past the bound nothing more is read.
    std::size_t span = body ? ts_node_end_byte(*body) - ts_node_start_byte(*body) : 0;
    for (const TSNode r : redirects) span += ts_node_end_byte(r) - ts_node_start_byte(r);
    if (kept_ + span > kMaxKeptBytes) {
      out_.tooLarge = out_.unreadable = true;  // more than is kept: what is left out cannot be known
      return;
    }
    struct Piece {
      TSNode node;
      enum Kind { word, assignment, redirection } kind;
    };
    std::vector<Piece> pieces;
    const auto take = [&](TSNode child) {
      const std::string_view type = ts_node_type(child);
      if (type == "variable_assignment") {
        pieces.push_back({child, Piece::assignment});
      } else if (type == "file_redirect" || type == "heredoc_redirect" || type == "herestring_redirect") {
        pieces.push_back({child, Piece::redirection});
      } else if (type != "comment") {
        pieces.push_back({child, Piece::word});
      }
    };
    if (body) {
      if (is(*body, "variable_assignment")) {
        take(*body);
      } else {
        eachChild(*body, [&](TSNode child, const char*) { take(child); });
      }
    }
    for (const TSNode r : redirects) take(r);
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
      return ts_node_start_byte(a.node) < ts_node_start_byte(b.node);
    });

    SimpleCommand command;
    std::vector<Token> tokens;
    std::vector<TSNode> words;
    const auto endWords = [&] {
      for (const auto& group : adjacent(words)) tokens.push_back(word(group));
      words.clear();
    };
    for (const Piece& piece : pieces) {
      if (piece.kind == Piece::word) {
        words.push_back(piece.node);
        continue;
      }
      endWords();
      if (piece.kind == Piece::assignment) {
        tokens.push_back(assignment(piece.node));
        continue;
      }
      // "{name}" right before a redirection names the descriptor bash allocates.
      std::optional<Token> named;
      if (!tokens.empty() && !tokens.back().op && tokens.back().end == ts_node_start_byte(piece.node) &&
          isDescriptorName(tokens.back())) {
        named = tokens.back();
        tokens.pop_back();
      }
      const std::size_t first = tokens.size();
      redirect(piece.node, tokens, command);
      if (named && first < tokens.size()) {
        tokens[first].value = named->value + tokens[first].value;
        tokens[first].begin = named->begin;
      }
    }
    endWords();
    if (dash) {
      Token word;
      word.begin = *dash;
      word.end = *dash + 1;
      word.value = "-";
      const auto after = std::find_if(tokens.begin(), tokens.end(), [&](const Token& t) { return t.begin > *dash; });
      tokens.insert(after, std::move(word));
    }
    if (tokens.empty()) return;
    noteEvaluation(tokens);
    const std::size_t begin = tokens.front().begin;
    std::size_t end = begin;
    for (const Token& t : tokens) end = std::max(end, t.end);
    kept_ += end - begin;
    for (const Token& t : tokens) kept_ += t.value.size();
    command.text = std::string(source_.substr(begin, end - begin));
    for (Token& t : tokens) {
      t.begin -= begin;
      t.end -= begin;
    }
    command.tokens = std::move(tokens);
    out_.commands.push_back(std::move(command));
    positions_.push_back(begin);
  }

  // A word that holds substitution syntax as data ('$(…)' in quotes), and a builtin that evaluates its words
  // as names, subscripts or arithmetic.
  void noteEvaluation(const std::vector<Token>& tokens) {
    static constexpr std::string_view kEvaluating[] = {"let",  "declare", "typeset", "local", "readonly", "export",
                                                       "printf", "read", "unset",   "test",  "[",        "mapfile",
                                                       "readarray"};
    bool first = true;
    for (const Token& t : tokens) {
      if (t.op) continue;
      if (t.literal && (t.value.find("$(") != std::string::npos || t.value.find('`') != std::string::npos)) {
        quotedCode_ = true;
      }
      if (first && t.value.find('=') == std::string::npos) {
        // The builtin may come after the keyword and builtins that run it ("time", "command", "builtin").
        if (t.value == "time" || t.value == "command" || t.value == "builtin" || t.value == "-p") continue;
        first = false;
        if (std::find(std::begin(kEvaluating), std::end(kEvaluating), t.value) != std::end(kEvaluating)) {
          evaluates_ = true;
        }
      }
    }
  }

  static bool isDescriptorName(const Token& t) {
    const std::string& s = t.value;
    if (t.quoted || s.size() < 3 || s.front() != '{' || s.back() != '}') return false;
    return std::all_of(s.begin() + 1, s.end() - 1, [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
  }

  // "name=value", "name+=value", "name[subscript]=value": the name as written, the value decoded.
  Token assignment(TSNode node) const {
    WordBuilder builder;
    bool inValue = false;
    eachChild(node, [&](TSNode child, const char* field) {
      if (inValue || (field && std::string_view(field) == "value")) {
        add(builder, child);
        inValue = true;
      } else {
        builder.token.value += text(child);
        if (is(child, "subscript")) {
          // A subscript is evaluated: what expands in it makes the assignment expand.
          WordBuilder subscript;
          add(subscript, child);
          if (!subscript.token.literal || text(child).find_first_of("$`") != std::string_view::npos) {
            builder.token.literal = false;
          }
        }
      }
    });
    builder.token.begin = ts_node_start_byte(node);
    builder.token.end = ts_node_end_byte(node);
    return builder.token;
  }

  std::string_view source_;
  std::string_view original_;
  Script& out_;
  std::unordered_set<const void*> emittedBodies_;
  std::vector<std::size_t> positions_;
  std::vector<Mend> mends_;
  std::vector<std::string> expandingBodies_;
  bool quotedCode_ = false;
  bool evaluates_ = false;
  std::size_t kept_ = 0;

  // The walk meets the substitutions in a command's words after the command: sorted by their first byte.
  void order() {
    std::vector<std::size_t> index(out_.commands.size());
    for (std::size_t k = 0; k < index.size(); ++k) index[k] = k;
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) { return positions_[a] < positions_[b]; });
    std::vector<SimpleCommand> sorted;
    sorted.reserve(index.size());
    for (const std::size_t k : index) sorted.push_back(std::move(out_.commands[k]));
    out_.commands = std::move(sorted);
  }
};

}  // namespace

Script readScript(std::string_view command, int depth);

// The commands in the backticks of expanding here-document bodies: each backtick's text (with "\`", "\$" and
// "\\" unescaped, as bash reads it there) is read as a command line of its own.
void readBodies(const std::vector<std::string>& bodies, Script& script, int depth) {
  for (const std::string& body : bodies) {
    std::optional<std::string> inside;
    for (std::size_t i = 0; i < body.size(); ++i) {
      const char c = body[i];
      if (c == '\\' && i + 1 < body.size()) {
        const char next = body[++i];
        if (inside) *inside += next == '`' || next == '$' || next == '\\' ? std::string(1, next) : std::string{c, next};
        continue;
      }
      if (c != '`') {
        if (inside) *inside += c;
        continue;
      }
      if (!inside) {
        inside.emplace();
        continue;
      }
      Script inner = readScript(*inside, depth + 1);
      script.unreadable = script.unreadable || inner.unreadable;
      script.quotedCode = script.quotedCode || inner.quotedCode;
      script.evaluates = script.evaluates || inner.evaluates;
      for (SimpleCommand& command : inner.commands) script.commands.push_back(std::move(command));
      inside.reset();
    }
    if (inside) script.unreadable = true;  // an unclosed backtick
  }
}

Script readScript(std::string_view command) { return readScript(command, 0); }

Script readScript(std::string_view command, int depth) {
  Script script;
  if (depth > 8) {
    script.unreadable = true;
    return script;
  }
  if (command.size() > kMaxParsedBytes) {
    script.tooLarge = script.unreadable = true;
    return script;
  }
  std::string source(command);
  for (int round = 0;; ++round) {
    script = Script{};
    const auto tree = parse(source);
    if (!tree) {
      script.tooLarge = script.unreadable = true;
      return script;
    }
    const TSNode root = ts_tree_root_node(tree.get());
    Reader reader(source, command, script);
    reader.walkAll(root);
    if (ts_node_has_error(root) || dropsText(root, source)) script.unreadable = true;
    if (reader.mends().empty()) {
      readBodies(reader.expandingBodies(), script, depth);
      return script;
    }
    if (round == kMaxMends) {
      script.unreadable = true;
      return script;
    }
    for (const auto& mend : reader.mends()) source.replace(mend.at, mend.text.size(), mend.text);
  }
}

}  // namespace quv::bash_command
