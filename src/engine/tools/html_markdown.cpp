#include "engine/tools/html_markdown.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "engine/base/decimal_integer.h"
#include "engine/base/text.h"
#include "engine/tools/html_tree.h"

namespace quv::html_markdown {

namespace {

using NodeID = HTMLTree::NodeID;
using T = HTMLTag;

// U+0001 holds one space of a list item's continuation indent through the line tidying; U+0002 and U+0003
// enclose the index of a fenced code block that is put in at the very end.
constexpr char indentMark = '\x01';
constexpr char codeOpen = '\x02';
constexpr char codeClose = '\x03';

bool isSkipped(HTMLTag tag) {
  return html_tree::isAnyOf(tag, {T::script, T::style, T::noscript, T::template_, T::head,   T::title,  T::nav,
                                  T::footer, T::aside, T::iframe,   T::svg,       T::canvas, T::object, T::button,
                                  T::select, T::form,  T::input,    T::textarea,  T::meta,   T::link});
}

bool isBlock(HTMLTag tag) {
  return html_tree::isAnyOf(tag, {T::p, T::div, T::section, T::article, T::main, T::header, T::figure, T::figcaption,
                                  T::dl, T::dt, T::dd, T::address, T::details, T::summary, T::center, T::body, T::html,
                                  // A list item, row or cell met outside the list or table that would handle it.
                                  T::li, T::tr, T::td, T::th});
}

int headingLevel(HTMLTag tag) {
  if (tag < T::h1 || tag > T::h6) return 0;
  return static_cast<int>(tag) - static_cast<int>(T::h1) + 1;
}

// The page's own text never carries the code-block markers: a page cannot forge a placeholder.
void appendPageText(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t k = text.find_first_of("\x02\x03"); k != std::string_view::npos;
       k = text.find_first_of("\x02\x03", k + 1)) {
    out.append(text.substr(from, k - from));
    from = k + 1;
  }
  out.append(text.substr(from));
}

std::string pageText(std::string_view text) {
  std::string out;
  appendPageText(out, text);
  return out;
}

// `pageText`: the text comes from the page, whose code-block markers are dropped; otherwise it is
// rendered Markdown, whose placeholders stay.
void appendCollapsed(std::string& out, std::string_view text, bool pageText) {
  bool inSpace = false;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // Printable ASCII is copied a run at a time.
    const std::size_t run = i;
    while (i<n&& static_cast<unsigned char>(text[i])> 0x20 && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    if (i > run) {
      out.append(text.substr(run, i - run));
      inSpace = false;
      if (i == n) return;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte == ' ' || (byte >= '\t' && byte <= '\r')) {
        if (!inSpace) out += ' ';
        inSpace = true;
      } else if (!pageText || (byte != codeOpen && byte != codeClose)) {
        out += static_cast<char>(byte);
        inSpace = false;
      }
      ++i;
      continue;
    }
    const text::ScalarAt step = text::scalarAt(text, i);
    if (text::isWhiteSpace(step.scalar)) {
      if (!inSpace) out += ' ';
      inSpace = true;
    } else {
      out.append(text.substr(i, step.length));
      inSpace = false;
    }
    i += step.length;
  }
}

std::string_view trimLine(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (!line.empty() && ((line.front() & 0x80) || (line.back() & 0x80))) {
    line = text::trim(line, text::TrimSet::spaceSeparators);
  }
  return line;
}

std::string_view trimWhite(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r'))) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.remove_suffix(1);
  if (!s.empty() && ((s.front() & 0x80) || (s.back() & 0x80))) s = text::trim(s, text::TrimSet::whitespacesAndNewlines);
  return s;
}

template <class F>
void forEachLine(std::string_view text, F&& f) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', from);
    f(text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from));
    if (lf == std::string_view::npos) return;
    from = lf + 1;
  }
}

// Collapsed, trimmed: what inline elements show of their content.
std::string inlineText(std::string_view rendered) {
  std::string collapsed;
  collapsed.reserve(rendered.size());
  appendCollapsed(collapsed, rendered, false);
  return std::string(trimWhite(collapsed));
}

// The most elements, one inside the other, that keep their formatting (headings, links, emphasis, lists,
// quotations, tables); deeper ones keep their text only.
constexpr std::size_t maxFormattingDepth = 64;

// How an element's rendered children become its own Markdown, once they are all rendered.
enum class Finish : std::uint8_t {
  inlineOnly,  // the children as they are (they wrote straight into the parent's text)
  block,       // the children between blank lines (the opening one is already written)
  heading,     // the rest need the children's text on its own (a buffer of their own)
  link,
  strong,
  emphasis,
  quote,
  listItem,
  tableCell,
};

// Renders one tree. Recursion is replaced by frames: a walk over an element's children, a list handing
// out its items, a table handing out its cells. Elements that transform their content render into a
// buffer of their own (a stack beside the frames); the others write into their parent's text directly.
class Renderer {
 public:
  explicit Renderer(const HTMLTree& tree) : tree_(tree) {}

  std::string renderRoot() {
    buffers_.emplace_back();
    frames_.push_back(Walk{HTMLTree::root(), tree_.firstChild(HTMLTree::root()), Finish::inlineOnly});
    run();
    return std::move(buffers_.front());
  }

  std::vector<std::string> codeBlocks;

 private:
  struct Walk {
    NodeID element;
    NodeID next;  // the next child to render
    Finish finish;
  };
  struct List {
    NodeID element;
    std::vector<NodeID> items;
    std::size_t position = 0;
    std::int64_t counter = 1;
    bool ordered = false;
    std::string lines;
  };
  struct Table {
    std::vector<std::vector<NodeID>> rows;  // the cells of each row
    std::size_t row = 0;
    std::size_t cell = 0;
    std::vector<std::string> texts;  // the current row's cell texts
    std::string lines;
    std::size_t lineCount = 0;
  };
  using Frame = std::variant<Walk, List, Table>;

  std::string& out() { return buffers_.back(); }

  void run() {
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (auto* walk = std::get_if<Walk>(&frame)) {
        if (walk->next == HTMLTree::none) {
          const Walk done = *walk;
          frames_.pop_back();
          finish(done);
          continue;
        }
        const NodeID child = walk->next;
        walk->next = tree_.nextSibling(child);
        render(child);  // may push frames: `walk` is not used after this
      } else if (auto* list = std::get_if<List>(&frame)) {
        if (list->position == list->items.size()) {
          std::string lines = std::move(list->lines);
          frames_.pop_back();
          if (!lines.empty()) out() += "\n\n" + lines + "\n\n";
          continue;
        }
        const NodeID item = list->items[list->position++];
        beginOwnBuffer(item, Finish::listItem);
      } else {
        auto& table = std::get<Table>(frame);
        if (table.row == table.rows.size()) {
          std::string lines = std::move(table.lines);
          frames_.pop_back();
          if (!lines.empty()) out() += "\n\n" + lines + "\n\n";
          continue;
        }
        const std::vector<NodeID>& cells = table.rows[table.row];
        if (table.cell == cells.size()) {
          addRow(table);
          continue;
        }
        beginOwnBuffer(cells[table.cell++], Finish::tableCell);
      }
    }
  }

  void beginOwnBuffer(NodeID element, Finish finish) {
    buffers_.emplace_back();
    frames_.push_back(Walk{element, tree_.firstChild(element), finish});
  }

  void beginInline(NodeID element) { frames_.push_back(Walk{element, tree_.firstChild(element), Finish::inlineOnly}); }

  void render(NodeID node) {
    const HTMLTag tag = tree_.tag(node);
    if (tag == T::text) {
      appendCollapsed(out(), tree_.text(node), true);
      return;
    }
    if (isSkipped(tag)) return;
    switch (tag) {
      case T::br:
        out() += '\n';
        return;
      case T::hr:
        out() += "\n\n---\n\n";
        return;
      case T::img:
        return image(node);
      case T::code:
      case T::kbd:
      case T::samp:
      case T::tt:
        return inlineCode(node);
      case T::pre:
        return fencedCode(node);
      default:
        break;
    }
    // Formatting that works on its content's text costs that text's length at every level; past the
    // deepest level kept, an element keeps its text and loses its formatting.
    const bool formatted = buffers_.size() <= maxFormattingDepth;
    if (headingLevel(tag) > 0 || tag == T::blockquote) {
      if (formatted) return beginOwnBuffer(node, tag == T::blockquote ? Finish::quote : Finish::heading);
      return beginBlock(node);
    }
    switch (tag) {
      case T::a:
        return formatted ? beginOwnBuffer(node, Finish::link) : beginInline(node);
      case T::strong:
      case T::b:
        return formatted ? beginOwnBuffer(node, Finish::strong) : beginInline(node);
      case T::em:
      case T::i:
        return formatted ? beginOwnBuffer(node, Finish::emphasis) : beginInline(node);
      case T::ul:
      case T::ol:
        return formatted ? list(node, tag == T::ol) : beginInline(node);
      case T::table:
        return formatted ? table(node) : beginInline(node);
      default:
        break;
    }
    if (isBlock(tag)) return beginBlock(node);
    beginInline(node);
  }

  void beginBlock(NodeID element) {
    out() += "\n\n";
    frames_.push_back(Walk{element, tree_.firstChild(element), Finish::block});
  }

  void finish(const Walk& done) {
    switch (done.finish) {
      case Finish::inlineOnly:
        return;
      case Finish::block:
        out() += "\n\n";
        return;
      default:
        break;
    }
    std::string content = std::move(buffers_.back());
    buffers_.pop_back();
    switch (done.finish) {
      case Finish::heading: {
        const std::string text = inlineText(content);
        if (text.empty()) return;
        out() += "\n\n" + std::string(static_cast<std::size_t>(headingLevel(tree_.tag(done.element))), '#') + " " +
                 text + "\n\n";
        return;
      }
      case Finish::link:
        return link(done.element, inlineText(content));
      case Finish::strong:
      case Finish::emphasis: {
        const std::string text = inlineText(content);
        if (text.empty()) return;
        const std::string_view mark = done.finish == Finish::strong ? "**" : "*";
        out() += std::string(mark) + text + std::string(mark);
        return;
      }
      case Finish::quote:
        return quote(content);
      case Finish::listItem:
        return listItem(std::get<List>(frames_.back()), content);
      case Finish::tableCell:
        return tableCell(std::get<Table>(frames_.back()), content);
      default:
        return;
    }
  }

  void link(NodeID element, const std::string& text) {
    const std::string target = pageText(tree_.attribute(element, "href").value_or(""));
    if (target.empty() || target.starts_with("javascript:")) {
      out() += text;
    } else if (text.empty()) {
      out() += target;
    } else {
      out() += "[" + text + "](" + target + ")";
    }
  }

  void image(NodeID element) {
    const std::string source = pageText(tree_.attribute(element, "src").value_or(""));
    if (source.empty()) return;
    out() += "![" + pageText(tree_.attribute(element, "alt").value_or("")) + "](" + source + ")";
  }

  // The text content of an element: texts exactly, a line feed for each line break, skipped elements left out.
  void appendPlainText(std::string& text, NodeID element) const {
    tree_.walk(element, [&](NodeID node) {
      const HTMLTag tag = tree_.tag(node);
      if (tag == T::text) {
        appendPageText(text, tree_.text(node));
      } else if (tag == T::br) {
        text += '\n';
      }
      return tag != T::text && !isSkipped(tag);
    });
  }

  void inlineCode(NodeID element) {
    std::string text;
    appendPlainText(text, element);
    const std::string code = inlineText(text);
    if (!code.empty()) out() += "`" + code + "`";
  }

  void fencedCode(NodeID pre) {
    NodeID code = pre;
    for (NodeID child = tree_.firstChild(pre); child != HTMLTree::none; child = tree_.nextSibling(child)) {
      if (tree_.tag(child) == T::code) {
        code = child;
        break;
      }
    }
    std::string text;
    appendPlainText(text, code);
    // Line breaks at the end go, then one at the start (a CR LF counts as one line break).
    while (!text.empty() && text.back() == '\n') {
      text.pop_back();
      if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    if (text.starts_with("\r\n")) {
      text.erase(0, 2);
    } else if (text.starts_with('\n')) {
      text.erase(0, 1);
    }
    if (text.empty()) return;
    std::string language;
    const std::string classes = pageText(tree_.attribute(code, "class").value_or(""));
    std::size_t from = 0;
    while (from < classes.size()) {
      const std::size_t space = std::min(classes.find(' ', from), classes.size());
      const std::string_view piece = std::string_view(classes).substr(from, space - from);
      if (piece.starts_with("language-")) {
        language = piece.substr(9);
        break;
      }
      from = space + 1;
    }
    out() += "\n\n";
    out() += codeOpen;
    out() += std::to_string(codeBlocks.size());
    out() += codeClose;
    out() += "\n\n";
    codeBlocks.push_back("```" + language + "\n" + text + "\n```");
  }

  void list(NodeID element, bool ordered) {
    List state{element};
    state.ordered = ordered;
    if (const auto start = tree_.attribute(element, "start")) state.counter = decimalInteger(*start).value_or(1);
    for (NodeID child = tree_.firstChild(element); child != HTMLTree::none; child = tree_.nextSibling(child)) {
      if (tree_.tag(child) == T::li) state.items.push_back(child);
    }
    frames_.push_back(std::move(state));
  }

  static void listItem(List& list, const std::string& rendered) {
    const std::string marker = list.ordered ? std::to_string(list.counter) + "." : "-";
    if (list.counter < std::numeric_limits<std::int64_t>::max()) ++list.counter;
    const std::string body = tidy(rendered, false);
    if (body.empty()) return;
    bool first = true;
    forEachLine(body, [&](std::string_view line) {
      if (!list.lines.empty()) list.lines += '\n';
      if (first) {
        list.lines += marker + " ";
        first = false;
      } else {
        list.lines.append(marker.size() + 1, indentMark);
      }
      list.lines += line;
    });
  }

  void quote(const std::string& rendered) {
    const std::string body = tidy(rendered, false);
    if (body.empty()) return;
    std::string lines;
    forEachLine(body, [&](std::string_view line) {
      if (!lines.empty()) lines += '\n';
      lines += "> ";
      lines += line;
    });
    out() += "\n\n" + lines + "\n\n";
  }

  void table(NodeID element) {
    Table state;
    // The rows: "tr" children, also inside "thead", "tbody" and "tfoot" children, in order.
    tree_.walk(element, [&](NodeID node) {
      const HTMLTag tag = tree_.tag(node);
      if (tag == T::tr) {
        std::vector<NodeID> cells;
        for (NodeID c = tree_.firstChild(node); c != HTMLTree::none; c = tree_.nextSibling(c)) {
          if (tree_.tag(c) == T::td || tree_.tag(c) == T::th) cells.push_back(c);
        }
        if (!cells.empty()) state.rows.push_back(std::move(cells));
      }
      return tag == T::thead || tag == T::tbody || tag == T::tfoot;
    });
    frames_.push_back(std::move(state));
  }

  static void tableCell(Table& table, const std::string& rendered) {
    std::string text = inlineText(rendered);
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
      if (c == '|') escaped += '\\';
      escaped += c;
    }
    table.texts.push_back(std::move(escaped));
  }

  static void addRow(Table& table) {
    std::string line = "| ";
    for (std::size_t k = 0; k < table.texts.size(); ++k) {
      if (k > 0) line += " | ";
      line += table.texts[k];
    }
    line += " |";
    if (!table.lines.empty()) table.lines += '\n';
    table.lines += line;
    if (table.lineCount++ == 0) {
      table.lines += "\n| ";
      for (std::size_t k = 0; k < table.texts.size(); ++k) table.lines += k > 0 ? " | ---" : "---";
      table.lines += " |";
    }
    table.texts.clear();
    table.cell = 0;
    ++table.row;
  }

  const HTMLTree& tree_;
  std::vector<Frame> frames_;
  std::vector<std::string> buffers_;
};

}  // namespace

std::string collapse(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendCollapsed(out, text, false);
  return out;
}

std::string tidy(std::string_view text, bool keepBlankLines) {
  std::string out;
  out.reserve(text.size());
  bool any = false;           // a line has been kept
  bool blankPending = false;  // a blank line follows the last kept line, unless nothing comes after it
  forEachLine(text, [&](std::string_view raw) {
    const std::string_view line = trimLine(raw);
    if (line.empty()) {
      if (keepBlankLines && any) blankPending = true;
      return;
    }
    if (any) out += blankPending ? "\n\n" : "\n";
    out += line;
    any = true;
    blankPending = false;
  });
  return out;
}

std::string convert(std::string_view html) {
  const HTMLTree tree = html_tree::parse(html);
  Renderer renderer(tree);
  const std::string tidied = tidy(renderer.renderRoot(), true);

  std::string result;
  result.reserve(tidied.size());
  const std::vector<std::string>& blocks = renderer.codeBlocks;
  std::size_t from = 0;
  for (std::size_t i = tidied.find_first_of("\x01\x02"); i != std::string::npos;
       i = tidied.find_first_of("\x01\x02", from)) {
    result.append(tidied, from, i - from);
    from = i + 1;
    if (tidied[i] == indentMark) {
      result += ' ';
      continue;
    }
    // Only the renderer writes these: every one is a whole placeholder.
    const std::size_t close = tidied.find(codeClose, i + 1);
    if (close == std::string::npos) continue;
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(tidied.data() + i + 1, tidied.data() + close, index);
    if (error == std::errc() && end == tidied.data() + close && index < blocks.size()) result += blocks[index];
    from = close + 1;
  }
  result.append(tidied, from);
  return result;
}

}  // namespace quv::html_markdown
