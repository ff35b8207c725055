/*
 * Turns page text into a tree in one left-to-right scan that jumps from one "<" to the next. The
 * text before a tag becomes a node first, then the tag changes the stack of open elements, whose
 * top is the parent of whatever is appended next. Beside the stack, lists of open positions per
 * name are kept in step with it, so finding the element an end tag closes needs no walk. Names,
 * texts and attribute values are copied into one pool and reached by offset, so the finished tree
 * does not depend on the input.
 */
#include "engine/tools/html_tree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <unordered_map>

#include "engine/base/text.h"
#include "engine/tools/html_entities.h"

namespace quv {

namespace {

// clang-format off
constexpr std::array<std::string_view, static_cast<std::size_t>(HTMLTag::xmp) + 1> tagNames{
    "#root", "", "",
    "a", "address", "area", "article", "aside", "b", "base", "blockquote", "body", "br", "button", "canvas",
    "center", "code", "col", "dd", "details", "div", "dl", "dt", "em", "embed", "figcaption", "figure",
    "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr", "html", "i", "iframe", "img",
    "input", "kbd", "li", "link", "main", "meta", "nav", "noscript", "object", "ol", "p", "pre", "samp",
    "script", "section", "select", "source", "strong", "style", "summary", "svg", "table", "tbody", "td",
    "template", "textarea", "tfoot", "th", "thead", "title", "tr", "track", "tt", "ul", "wbr", "xmp",
};
// clang-format on

bool isWhite(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The colon and hyphen keep names like "svg:path" and "my-box" whole. Other characters end the
// name: "<a_b>" is an "a" element with an attribute "_b".
bool isTagNameChar(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == ':' || c == '-'; }
// Bytes outside A to Z pass through unchanged, so UTF-8 sequences stay intact.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

using T = HTMLTag;

}  // namespace

namespace html_tree {

// The enum value is the index, so the name table must list its entries in exactly the order of
// HTMLTag; a swapped pair would still compile.
std::string_view tagName(HTMLTag tag) { return tagNames[static_cast<std::size_t>(tag)]; }

bool isAnyOf(HTMLTag tag, std::initializer_list<HTMLTag> tags) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

HTMLTag tagOf(std::string_view name) {
  // Made once and never freed: a fetch left running on a thread of its own may read a page while the process exits.
  static const auto& byName = *[] {
    auto* map = new std::unordered_map<std::string_view, HTMLTag>;
    // Starts at `a` so that "#root" and the two empty names never become keys; looking them up
    // gives `other`. The keys view string literals, which live as long as the program.
    for (std::size_t i = static_cast<std::size_t>(T::a); i < tagNames.size(); ++i) {
      map->emplace(tagNames[i], static_cast<HTMLTag>(i));
    }
    return map;
  }();
  const auto it = byName.find(name);
  return it == byName.end() ? T::other : it->second;
}

// These elements are never pushed on the stack, so what follows them becomes a sibling, not a
// child.
bool isVoid(HTMLTag tag) {
  return html_tree::isAnyOf(tag, {T::area, T::base, T::br, T::col, T::embed, T::hr, T::img, T::input, T::link, T::meta,
                                  T::source, T::track, T::wbr});
}

bool isRawText(HTMLTag tag) { return html_tree::isAnyOf(tag, {T::script, T::style, T::textarea, T::title, T::xmp}); }

// `p` is in the set itself, which is what makes "<p>a<p>b" two sibling paragraphs.
bool closesParagraph(HTMLTag tag) {
  return html_tree::isAnyOf(tag,
                            {T::p,    T::div,    T::ul,     T::ol,  T::dl,    T::h1,         T::h2,      T::h3,
                             T::h4,   T::h5,     T::h6,     T::pre, T::table, T::blockquote, T::section, T::article,
                             T::main, T::header, T::footer, T::nav, T::aside, T::figure,     T::form,    T::hr});
}

}  // namespace html_tree

// The view of an `other` name points into the tree's pool, so it is good only while the tree lives
// and stays in place.
std::string_view HTMLTree::name(NodeID node) const {
  const Node& n = nodes_[node];
  return n.tag == HTMLTag::other ? view(n.name) : html_tree::tagName(n.tag);
}

std::string_view HTMLTree::text(NodeID node) const { return view(nodes_[node].text); }

// An attribute written without a value gives an empty view, as in "<input disabled>"; only an
// absent one gives nullopt.
std::optional<std::string_view> HTMLTree::attribute(NodeID node, std::string_view name) const {
  const Node& n = nodes_[node];
  for (std::uint32_t i = n.attributeBegin; i < n.attributeBegin + n.attributeCount; ++i) {
    if (view(attributes_[i].name) == name) return view(attributes_[i].value);
  }
  return std::nullopt;
}

std::vector<HTMLTree::Attribute> HTMLTree::attributes(NodeID node) const {
  const Node& n = nodes_[node];
  std::vector<Attribute> list;
  for (std::uint32_t i = n.attributeBegin; i < n.attributeBegin + n.attributeCount; ++i) {
    list.push_back({view(attributes_[i].name), view(attributes_[i].value)});
  }
  return list;
}

std::vector<HTMLTree::NodeID> HTMLTree::children(NodeID node) const {
  std::vector<NodeID> list;
  for (NodeID c = firstChild(node); c != none; c = nextSibling(c)) list.push_back(c);
  return list;
}

// One parse: the input, the tree being built and the stack of open elements (the root at the bottom).
class HTMLTreeBuilder {
 public:
  // The root goes on the stack directly, not through push(), so it is in no list of open positions
  // and no end tag can close it. It must be the first node, because root() is 0. The reserved
  // sizes are estimates only.
  explicit HTMLTreeBuilder(std::string_view input) : s_(input) {
    tree_.pool_.reserve(input.size() + input.size() / 8);
    tree_.nodes_.reserve(input.size() / 32 + 16);
    tree_.nodes_.push_back(HTMLTree::Node{HTMLTag::root});
    stack_.push_back(HTMLTree::root());
  }

  HTMLTree build() {
    const std::size_t n = s_.size();
    std::size_t i = 0;
    // `i` is where the search goes on and `pending` where unsaved text starts; they part when a
    // "<" turns out to be text. In "a < b <b>c" the "<" at 2 moves `i` to 3 but leaves `pending`
    // at 0, so the one at 6 flushes "a < b " as one node.
    std::size_t pending = 0;  // where the text not yet made into a node begins
    while (i < n) {
      const void* hit = std::memchr(s_.data() + i, '<', n - i);
      if (!hit) break;
      const std::size_t lt = static_cast<std::size_t>(static_cast<const char*>(hit) - s_.data());
      if (lt + 1 >= n) break;  // a last "<" is text
      const char next = s_[lt + 1];
      if (next == '!' || next == '?') {
        flushText(pending, lt);
        std::size_t end;
        if (lt + 3 < n && s_[lt + 2] == '-' && s_[lt + 3] == '-') {
          // A comment ends only at "-->", so a ">" inside it does not cut it short; other
          // declarations end at their first ">".
          end = s_.find("-->", lt + 4);
          if (end != std::string_view::npos) end += 3;
        } else {
          end = s_.find('>', lt + 2);
          if (end != std::string_view::npos) end += 1;
        }
        // An unclosed comment or declaration swallows the rest of the input; the empty range keeps
        // it from being flushed as text.
        if (end == std::string_view::npos) return finish(n, n);
        i = pending = end;
      } else if (next == '/') {
        std::size_t nameEnd = lt + 2;
        while (nameEnd < n && isTagNameChar(s_[nameEnd])) ++nameEnd;
        if (nameEnd == lt + 2) {
          i = lt + 1;  // "</" without a name: the "<" is text
          continue;
        }
        // Must come before endTag(), while the element the text belongs to is still on top of the
        // stack.
        flushText(pending, lt);
        const std::size_t close = s_.find('>', nameEnd);
        // Anything between the name and ">" is skipped. Without a ">" the end tag still counts,
        // and the scan ends there.
        i = pending = close == std::string_view::npos ? n : close + 1;
        endTag(lowered(s_.substr(lt + 2, nameEnd - lt - 2)));
      } else if (isAsciiLetter(next)) {
        // Must come before startTag(), which may close elements by implication and appends the new
        // one; flushed later, the text would land after the element or in the wrong parent.
        flushText(pending, lt);
        const std::optional<std::size_t> after = startTag(lt);
        // Raw text ran to the end of the input and is already in the tree, so nothing is left to
        // flush.
        if (!after) return finish(n, n);
        i = pending = *after;
      } else {
        i = lt + 1;
      }
    }
    return finish(pending, n);
  }

 private:
  using NodeID = HTMLTree::NodeID;
  using Span = HTMLTree::Span;

  // Moves the tree out, so the builder is spent afterwards. Elements still open need no work,
  // since nodes are linked when appended.
  HTMLTree finish(std::size_t pending, std::size_t end) {
    flushText(pending, end);
    return std::move(tree_);
  }

  static std::string lowered(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = asciiLower(c);
    return out;
  }

  // Offsets, not pointers, because the pool may move its bytes as it grows.
  Span store(std::string_view bytes) {
    Span span{static_cast<std::uint32_t>(tree_.pool_.size()), static_cast<std::uint32_t>(bytes.size())};
    tree_.pool_.append(bytes);
    return span;
  }

  // The decoded length is not known beforehand, so it is measured as the growth of the pool.
  Span storeDecoded(std::string_view raw) {
    const std::size_t start = tree_.pool_.size();
    html_entities::appendDecoded(tree_.pool_, raw);
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(tree_.pool_.size() - start)};
  }

  // Appends to the children of `parent`, by default the current element.
  NodeID append(HTMLTree::Node node, NodeID parent = HTMLTree::none) {
    if (parent == HTMLTree::none) parent = stack_.back();
    const NodeID id = static_cast<NodeID>(tree_.nodes_.size());
    tree_.nodes_.push_back(node);
    // Taken only after the push_back, which may move the nodes and leave an earlier reference
    // dangling.
    HTMLTree::Node& p = tree_.nodes_[parent];
    if (p.lastChild == HTMLTree::none) {
      p.firstChild = id;
    } else {
      tree_.nodes_[p.lastChild].nextSibling = id;
    }
    p.lastChild = id;
    return id;
  }

  // An explicit parent is needed for raw-text elements, which are never on the stack.
  void appendText(Span text, NodeID parent = HTMLTree::none) {
    append(HTMLTree::Node{HTMLTag::text, {}, text}, parent);
  }

  void flushText(std::size_t from, std::size_t to) {
    if (to > from) appendText(storeDecoded(s_.substr(from, to - from)));
  }

  // The stack index of the topmost open element named `tag` (for `other`, `name`), unless an element of
  // the stop set is open above it; the root never counts. This is the walk from the top of the stack down
  // to the first element that is either, made constant-time by the per-name lists of open positions.
  std::optional<std::size_t> isOpen(HTMLTag tag, std::string_view name, std::initializer_list<HTMLTag> stopAt) const {
    const std::vector<std::uint32_t>* open = positions(tag, name);
    if (!open || open->empty()) return std::nullopt;
    // Positions are pushed in rising order, so the last one is the topmost.
    const std::uint32_t top = open->back();
    for (HTMLTag stop : stopAt) {
      const auto& above = openByTag_[static_cast<std::size_t>(stop)];
      // With "<ul><li><ul>" open at 1, 2 and 3, a new "<li>" finds `li` at 2 but `ul` at 3 above
      // it, so the outer item stays open.
      if (!above.empty() && above.back() > top) return std::nullopt;
    }
    return top;
  }

  // The pointer is for immediate use: closing the last open element of an `other` name erases its
  // list.
  const std::vector<std::uint32_t>* positions(HTMLTag tag, std::string_view name) const {
    if (tag != HTMLTag::other) return &openByTag_[static_cast<std::size_t>(tag)];
    const auto it = openOther_.find(name);
    return it == openOther_.end() ? nullptr : &it->second;
  }

  void push(NodeID element) {
    // Read before the push_back, so it is the position the element is about to take.
    const auto index = static_cast<std::uint32_t>(stack_.size());
    stack_.push_back(element);
    const HTMLTree::Node& node = tree_.nodes_[element];
    if (node.tag == HTMLTag::other) {
      // The key is a copy, since a view into the pool would dangle once the pool grows.
      openOther_[std::string(tree_.view(node.name))].push_back(index);
    } else {
      openByTag_[static_cast<std::size_t>(node.tag)].push_back(index);
    }
  }

  // Closes the element at `index` and all those above it; none is reopened, so in "<b><i>x</b>y"
  // the "y" is in neither. Without an index nothing happens, which is how an unmatched end tag is
  // ignored.
  void closeAt(std::optional<std::size_t> index) {
    if (!index) return;
    while (stack_.size() > *index) {
      const HTMLTree::Node& node = tree_.nodes_[stack_.back()];
      if (node.tag == HTMLTag::other) {
        const auto it = openOther_.find(tree_.view(node.name));
        // The last position in the list is this element's own, because the lists shrink in the
        // same order as the stack.
        it->second.pop_back();
        // Dropping empty lists keeps the map limited to names that are open now, however many
        // different names a page uses.
        if (it->second.empty()) openOther_.erase(it);
      } else {
        openByTag_[static_cast<std::size_t>(node.tag)].pop_back();
      }
      stack_.pop_back();
    }
  }

  void endTag(const std::string& name) {
    const HTMLTag tag = html_tree::tagOf(name);
    // "</br>" acts as a line break. End tags of other void elements find nothing open and are
    // ignored.
    if (tag == T::br) {
      append(HTMLTree::Node{T::br});
      return;
    }
    // The empty stop set lets an end tag reach through anything: "</div>" also closes a table left
    // open inside that div.
    closeAt(isOpen(tag, name, {}));
  }

  // Closes what the start tag `tag` ends without an end tag of its own. Must run before the new
  // element is appended, since it decides the parent.
  void impliedEnds(HTMLTag tag) {
    if (html_tree::closesParagraph(tag)) {
      // Inline elements above the paragraph close with it, so in "<p><b>a<p>c" the "c" is not
      // inside the `b`. In "<p><li><p>" the item shields the outer paragraph.
      closeAt(isOpen(T::p, {}, {T::div, T::td, T::th, T::li, T::blockquote, T::section, T::article}));
    }
    if (tag == T::li) closeAt(isOpen(T::li, {}, {T::ul, T::ol}));
    if (tag == T::dt || tag == T::dd) {
      // A term or a description ends whichever of the two is open in the same list, so
      // "<dt>a<dd>b<dt>c" gives three siblings.
      auto open = isOpen(T::dt, {}, {T::dl});
      closeAt(open ? open : isOpen(T::dd, {}, {T::dl}));
    }
    if (tag == T::td || tag == T::th) {
      // Stopping at `tr` and `table` keeps the first cell of a nested table from closing the outer
      // cell that holds it.
      auto open = isOpen(T::td, {}, {T::tr, T::table});
      closeAt(open ? open : isOpen(T::th, {}, {T::tr, T::table}));
    }
    // Closing the row also closes a cell still open in it.
    if (tag == T::tr) closeAt(isOpen(T::tr, {}, {T::table}));
    if (tag == T::thead || tag == T::tbody || tag == T::tfoot) {
      auto open = isOpen(T::thead, {}, {T::table});
      closeAt(open ? open : isOpen(T::tbody, {}, {T::table}));
    }
  }

  std::size_t skipWhite(std::size_t pos) const {
    while (pos < s_.size() && isWhite(s_[pos])) ++pos;
    return pos;
  }

  // Reads the tag that starts at `lt`; where parsing goes on, or nothing when it stops.
  std::optional<std::size_t> startTag(std::size_t lt) {
    const std::size_t n = s_.size();
    std::size_t pos = lt + 1;
    while (pos < n && isTagNameChar(s_[pos])) ++pos;
    const std::string name = lowered(s_.substr(lt + 1, pos - lt - 1));
    const HTMLTag tag = html_tree::tagOf(name);

    // Attributes are stored while the tag is read, so those of one element lie side by side and a
    // start and a count describe them.
    const auto attributeBegin = static_cast<std::uint32_t>(tree_.attributes_.size());
    bool selfClosing = false;
    for (;;) {
      pos = skipWhite(pos);
      // Input that ends inside a tag still yields the element with the attributes read so far.
      if (pos >= n) break;
      if (s_[pos] == '/') {
        selfClosing = true;
        ++pos;
        continue;
      }
      if (s_[pos] == '>') {
        ++pos;
        break;
      }
      // The name is empty only at a stray "=", which the value branch below then consumes, so the
      // loop advances on every pass.
      const std::size_t nameStart = pos;
      while (pos < n && !isWhite(s_[pos]) && s_[pos] != '/' && s_[pos] != '=' && s_[pos] != '>') ++pos;
      const std::string_view rawName = s_.substr(nameStart, pos - nameStart);
      pos = skipWhite(pos);
      std::string_view value;
      if (pos < n && s_[pos] == '=') {
        pos = skipWhite(pos + 1);
        if (pos < n && (s_[pos] == '"' || s_[pos] == '\'')) {
          const std::size_t close = s_.find(s_[pos], pos + 1);
          // A value whose quote is never closed runs to the end of the input.
          const std::size_t end = close == std::string_view::npos ? n : close;
          value = s_.substr(pos + 1, end - pos - 1);
          pos = close == std::string_view::npos ? n : close + 1;
        } else {
          // A "/" belongs to an unquoted value: "<a href=x/>" has the value "x/" and is not
          // self-closing.
          const std::size_t valueStart = pos;
          while (pos < n && !isWhite(s_[pos]) && s_[pos] != '>') ++pos;
          value = s_.substr(valueStart, pos - valueStart);
        }
      }
      addAttribute(attributeBegin, rawName, value);
    }

    impliedEnds(tag);
    HTMLTree::Node element{tag};
    if (tag == T::other) element.name = store(name);
    element.attributeBegin = attributeBegin;
    element.attributeCount = static_cast<std::uint32_t>(tree_.attributes_.size()) - attributeBegin;
    const NodeID id = append(element);

    // Tested before `selfClosing`, so "<script/>" still takes the text after it as its content.
    if (html_tree::isRawText(tag)) return rawText(id, tag, name, pos);
    // The slash is honoured on any other element: after "<div/>" text lands beside the div, not in
    // it.
    if (!html_tree::isVoid(tag) && !selfClosing) push(id);
    return pos;
  }

  void addAttribute(std::uint32_t begin, std::string_view rawName, std::string_view rawValue) {
    if (rawName.empty()) return;
    const bool ascii = std::all_of(rawName.begin(), rawName.end(), [](char c) { return (c & 0x80) == 0; });
    const std::string name = ascii ? lowered(rawName) : text::lowercased(rawName);
    // Starts at `begin` so that only this tag's attributes are compared: "<a href=1 HREF=2>" keeps
    // "1".
    for (std::size_t k = begin; k < tree_.attributes_.size(); ++k) {
      if (tree_.view(tree_.attributes_[k].name) == name) return;  // the first value stays
    }
    const Span storedName = store(name);
    tree_.attributes_.push_back({storedName, storeDecoded(rawValue)});
  }

  // The content up to "</name" (any letter case) is one text node of the element, never parsed.
  std::optional<std::size_t> rawText(NodeID element, HTMLTag tag, const std::string& name, std::size_t from) {
    const std::size_t match = findEndTag(name, from);
    const std::size_t end = match == std::string_view::npos ? s_.size() : match;
    const std::string_view content = s_.substr(from, end - from);
    // Character references are decoded in `textarea` and `title` only; "&amp;" in a script stays
    // as written.
    const Span text = tag == T::textarea || tag == T::title ? storeDecoded(content) : store(content);
    // Appended even when empty, so "<script></script>" has one empty text child.
    appendText(text, element);
    if (match == std::string_view::npos) return std::nullopt;
    // The end tag is consumed here and never reaches endTag(), as the element was not pushed.
    const std::size_t close = s_.find('>', match);
    if (close == std::string_view::npos) return std::nullopt;
    return close + 1;
  }

  std::size_t findEndTag(std::string_view name, std::size_t from) const {
    for (std::size_t at = s_.find("</", from); at != std::string_view::npos; at = s_.find("</", at + 1)) {
      // Later matches lie even closer to the end, so once the name does not fit, none can.
      if (at + 2 + name.size() > s_.size()) return std::string_view::npos;
      bool same = true;
      // `name` is already lower case, so only the input's letters are folded.
      for (std::size_t k = 0; k < name.size() && same; ++k) same = asciiLower(s_[at + 2 + k]) == name[k];
      if (same) return at;
    }
    return std::string_view::npos;
  }

  // Together with the transparent std::equal_to<>, lets openOther_ be searched by string_view
  // without building a string.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  // A view of the caller's text, which must outlive the builder.
  std::string_view s_;
  HTMLTree tree_;
  std::vector<NodeID> stack_;  // the open elements, the root at the bottom
  // The stack positions of the open elements of each known tag, and of each other name, lowest first.
  std::array<std::vector<std::uint32_t>, tagNames.size()> openByTag_;
  std::unordered_map<std::string, std::vector<std::uint32_t>, NameHash, std::equal_to<>> openOther_;
};

namespace html_tree {

HTMLTree parse(std::string_view html) {
  // Keeps input positions and lengths within the 32-bit fields. A cut in the middle of a tag is
  // treated like input that ends there.
  constexpr std::size_t limit = 0x7FFFFFFF;
  return HTMLTreeBuilder(html.substr(0, std::min(html.size(), limit))).build();
}

}  // namespace html_tree

}  // namespace quv
