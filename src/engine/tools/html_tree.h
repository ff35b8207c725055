// HTMLTree: the tree of a fetched page as the Markdown renderer reads it. A small, forgiving builder (not
// the HTML5 algorithm): start and end tags with attributes, comments and declarations dropped, raw-text
// and void elements, self-closing tags and the few end tags a page may leave out. Nodes live in one
// arena addressed by index, so a tree of any depth is built and released without recursion.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv {

// The element names the builder and the renderer treat specially; every other element is `other`. The
// headings h1 to h6 follow each other.
// clang-format off
enum class HTMLTag : std::uint8_t {
  root, text, other,
  a, address, area, article, aside, b, base, blockquote, body, br, button, canvas, center, code, col, dd,
  details, div, dl, dt, em, embed, figcaption, figure, footer, form, h1, h2, h3, h4, h5, h6, head, header,
  hr, html, i, iframe, img, input, kbd, li, link, main, meta, nav, noscript, object, ol, p, pre, samp,
  script, section, select, source, strong, style, summary, svg, table, tbody, td, template_, textarea,
  tfoot, th, thead, title, tr, track, tt, ul, wbr, xmp,
};
// clang-format on

class HTMLTree {
 public:
  using NodeID = std::uint32_t;
  static constexpr NodeID none = UINT32_MAX;

  struct Attribute {
    std::string_view name;
    std::string_view value;
  };

  // The root ("#root"), always node 0.
  static constexpr NodeID root() { return 0; }
  std::size_t nodeCount() const { return nodes_.size(); }

  HTMLTag tag(NodeID node) const { return nodes_[node].tag; }
  bool isText(NodeID node) const { return nodes_[node].tag == HTMLTag::text; }
  // The lower-case element name; "" for a text node, "#root" for the root.
  std::string_view name(NodeID node) const;
  // A text node's text (references decoded); "" for elements.
  std::string_view text(NodeID node) const;
  // The value of the attribute of that lower-case name.
  std::optional<std::string_view> attribute(NodeID node, std::string_view name) const;
  std::vector<Attribute> attributes(NodeID node) const;

  NodeID firstChild(NodeID node) const { return nodes_[node].firstChild; }
  NodeID nextSibling(NodeID node) const { return nodes_[node].nextSibling; }
  std::vector<NodeID> children(NodeID node) const;
  // Visits the descendants of `element` in document order, without recursion; `enter(node)` is called for
  // each and gives whether that node's own children are visited too.
  template <class Enter>
  void walk(NodeID element, Enter&& enter) const {
    std::vector<NodeID> parents;
    NodeID current = firstChild(element);
    for (;;) {
      if (current == none) {
        if (parents.empty()) return;
        current = nextSibling(parents.back());
        parents.pop_back();
      } else if (enter(current) && firstChild(current) != none) {
        parents.push_back(current);
        current = firstChild(current);
      } else {
        current = nextSibling(current);
      }
    }
  }

 private:
  friend class HTMLTreeBuilder;

  // A piece of `pool_`.
  struct Span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  struct Node {
    HTMLTag tag = HTMLTag::other;
    Span name;  // elements of the `other` tag only
    Span text;
    std::uint32_t attributeBegin = 0;
    std::uint32_t attributeCount = 0;
    NodeID firstChild = none;
    NodeID lastChild = none;
    NodeID nextSibling = none;
  };
  struct StoredAttribute {
    Span name;
    Span value;
  };

  std::string_view view(Span span) const { return std::string_view(pool_).substr(span.offset, span.length); }

  std::vector<Node> nodes_;
  std::vector<StoredAttribute> attributes_;
  std::string pool_;  // every name, text and value, back to back
};

namespace html_tree {

// The tree of any text; never fails. Elements left open at the end stay as they are. Texts beyond 2 GiB
// are read up to that size.
HTMLTree parse(std::string_view html);

// The lower-case name of a known tag ("" for `other` and `text`, "#root" for the root).
std::string_view tagName(HTMLTag tag);
// The tag of a lower-case element name (`other` when it is none of the known ones).
HTMLTag tagOf(std::string_view name);

bool isAnyOf(HTMLTag tag, std::initializer_list<HTMLTag> tags);
bool isVoid(HTMLTag tag);
bool isRawText(HTMLTag tag);
bool closesParagraph(HTMLTag tag);

}  // namespace html_tree

}  // namespace quv
