// The page tree: which tags open, close and nest, raw text, attributes, comments and references.
#include "engine/tools/html_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/tools/html_entities.h"

namespace quv {
namespace {

// A compact outline: texts quoted, elements as name{attr=value}(children), siblings separated by spaces.
std::string outline(const HTMLTree& tree, HTMLTree::NodeID node) {
  if (tree.isText(node)) return "\"" + std::string(tree.text(node)) + "\"";
  std::string out(tree.name(node));
  const auto attributes = tree.attributes(node);
  if (!attributes.empty()) {
    out += "{";
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      out += (i > 0 ? "," : "") + std::string(attributes[i].name) + "=" + std::string(attributes[i].value);
    }
    out += "}";
  }
  const auto children = tree.children(node);
  if (!children.empty()) {
    out += "(";
    for (std::size_t i = 0; i < children.size(); ++i) out += (i > 0 ? " " : "") + outline(tree, children[i]);
    out += ")";
  }
  return out;
}

std::string outline(std::string_view html) {
  const HTMLTree tree = html_tree::parse(html);
  std::string out;
  for (HTMLTree::NodeID c : tree.children(HTMLTree::root())) out += (out.empty() ? "" : " ") + outline(tree, c);
  return out;
}

TEST(HTMLTree, BuildsTheShapeOfAPage) {
  struct Case {
    std::string html;
    std::string tree;
  };
  const Case cases[] = {
      {"", ""},
      {"a &amp; b", "\"a & b\""},
      // Omitted end tags: paragraphs, items, cells, rows, sections.
      {"<p>one<p>two", "p(\"one\") p(\"two\")"},
      {"<p>text<div>block</div>", "p(\"text\") div(\"block\")"},
      {"<p><table><tr><td><p>in cell</td></tr></table>", "p table(tr(td(p(\"in cell\"))))"},
      {"<p>a<td>cell<p>inside", "p(\"a\" td(\"cell\" p(\"inside\")))"},
      {"<ul><li>a<li>b</ul>", "ul(li(\"a\") li(\"b\"))"},
      {"<ul><li>a<ul><li>b<li>c</ul><li>d</ul>", "ul(li(\"a\" ul(li(\"b\") li(\"c\"))) li(\"d\"))"},
      {"<dl><dt>t<dd>d<dt>u</dl>", "dl(dt(\"t\") dd(\"d\") dt(\"u\"))"},
      {"<table><tr><td>1<td>2<tr><th>3</table>", "table(tr(td(\"1\") td(\"2\")) tr(th(\"3\")))"},
      {"<table><thead><tr><td>h<tbody><tr><td>b</table>", "table(thead(tr(td(\"h\"))) tbody(tr(td(\"b\"))))"},
      {"<p>a<span>b<p>c", "p(\"a\" span(\"b\")) p(\"c\")"},
      {"<ul><li>a<div>b<li>c</ul>", "ul(li(\"a\" div(\"b\")) li(\"c\"))"},
      {"<table><tr><td><table><tr><td>x</table><td>y</table>", "table(tr(td(table(tr(td(\"x\")))) td(\"y\")))"},
      {"<x-a>1<x-b>2<x-a>3</x-a>4</x-a>5", "x-a(\"1\" x-b(\"2\" x-a(\"3\") \"4\")) \"5\""},
      // Stray end tags.
      {"a</br>b", "\"a\" br \"b\""},
      {"a</p>b", "\"a\" \"b\""},
      {"<b>x</i>y</b>z", "b(\"x\" \"y\") \"z\""},
      // Void and self-closing elements are never open.
      {"<br/>a<img src=x>b<input>c", "br \"a\" img{src=x} \"b\" input \"c\""},
      {"<div/>after", "div \"after\""},
      // Attributes: names lower-cased, first value kept, no "=" gives "", unquoted values keep "/".
      {"<A HREF=\"/x\" href=\"/y\" Hidden data-v='1 2' p=a/b/>t</a>", "a{href=/x,hidden=,data-v=1 2,p=a/b/}(\"t\")"},
      {"<a href=x&amp;y title=\"&lt;q&gt;\">", "a{href=x&y,title=<q>}"},
      {"<a href = \"spaced\" >", "a{href=spaced}"},
      {"<a x=\"never closed>text", "a{x=never closed>text}"},
      // Raw text: kept exactly (decoded for title and textarea), ended by an end tag in any case.
      {"<script>if (a<b && c) x='&amp;';</SCRIPT>after", "script(\"if (a<b && c) x='&amp;';\") \"after\""},
      {"<title>A &amp; B</title><style>&amp;</style>", "title(\"A & B\") style(\"&amp;\")"},
      {"<script></script>", "script(\"\")"},
      {"<textarea>a<b>c", "textarea(\"a<b>c\")"},
      {"<script>x</scriptfoo>y", "script(\"x\") \"y\""},
      // Comments and declarations leave nothing; unterminated ones end the page.
      {"<!DOCTYPE html>a<!-- c -->b<?xml x?>c", "\"a\" \"b\" \"c\""},
      {"a<!-- open b", "\"a\""},
      {"a<!doctype", "\"a\""},
      {"a<!-->b-->c", "\"a\" \"c\""},
      // A "<" that starts nothing is text.
      {"a < b", "\"a < b\""},
      {"a </ b>c", "\"a </ b>c\""},
      {"x<", "\"x<\""},
      {"1<2", "\"1<2\""},
      {"<p>end</", "p(\"end</\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(outline(c.html), c.tree) << c.html;
}

TEST(HTMLTree, OpenElementsStayOpenAndTheRootNeverCloses) {
  EXPECT_EQ(outline("<div><span>a"), "div(span(\"a\"))");
  EXPECT_EQ(outline("</html>a"), "\"a\"");
  const HTMLTree tree = html_tree::parse("<x-widget>w</x-widget>");
  EXPECT_EQ(tree.name(HTMLTree::root()), "#root");
  const HTMLTree::NodeID widget = tree.firstChild(HTMLTree::root());
  EXPECT_EQ(tree.tag(widget), HTMLTag::other);
  EXPECT_EQ(tree.name(widget), "x-widget");
  EXPECT_EQ(tree.attribute(widget, "id"), std::nullopt);
}

TEST(HTMLTree, DeepNestingBuildsAndReleasesWithoutRecursion) {
  std::string html;
  for (int i = 0; i < 200'000; ++i) html += "<div><span>";
  html += "bottom";
  // Looking for open elements that are not there, or that a stop element hides, does not walk the stack.
  for (int i = 0; i < 100'000; ++i) html += "</em><li><tr>";
  const HTMLTree tree = html_tree::parse(html);
  EXPECT_EQ(tree.nodeCount(), 600'002u);
  HTMLTree::NodeID node = HTMLTree::root();
  int depth = 0;
  while (tree.firstChild(node) != HTMLTree::none) {
    node = tree.firstChild(node);
    ++depth;
  }
  EXPECT_EQ(depth, 400'001);
  EXPECT_EQ(tree.text(node), "bottom");
}

TEST(HTMLEntities, DecodesNumbersAndTheNamedTable) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"&#65;&#x41;&#X41;", "AAA"},
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"a&nbsp;b", "a b"},
      {"sh&shy;y z&zwj;w&zwnj;j", "shy zwj"},
      {"&copy;&reg;&trade;&hellip;&mdash;&ndash;", "\u00A9\u00AE\u2122\u2026\u2014\u2013"},
      {"&lsquo;&rsquo;&ldquo;&rdquo;&laquo;&raquo;", "\u2018\u2019\u201C\u201D\u00AB\u00BB"},
      {"&middot;&bull;&times;&rarr;&larr;&deg;", "\u00B7\u2022\u00D7\u2192\u2190\u00B0"},
      {"&#x1F600;&#0;", std::string("\U0001F600") + std::string(1, '\0')},
      // Left as written: capitals, unknown names, surrogates, beyond U+10FFFF, bad or empty digits,
      // a sign, a body over ten characters, no ";".
      {"&AMP; &foo; &#xD800; &#x110000; &#12a; &#; &#x; &#+65; &#4294967296;",
       "&AMP; &foo; &#xD800; &#x110000; &#12a; &#; &#x; &#+65; &#4294967296;"},
      {"&#0000000065; &#000000065;", "&#0000000065; A"},
      {"AT&T and &amp", "AT&T and &amp"},
      {"&&amp;", "&&"},
      {"&amp;amp;", "&amp;"},
      // A ";" that carries a combining mark is not the end of a reference.
      {"&amp;\u0301 &amp;x", "&amp;\u0301 &x"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_entities::decode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quv
