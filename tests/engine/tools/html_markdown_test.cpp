// HTML to Markdown: the element table, lists, quotations, tables and code fences, line tidying, the
// code-block placeholders, and pages nested far deeper than a recursive walk could go.
#include "engine/tools/html_markdown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quv {
namespace {

using html_markdown::convert;

// One conversion to check: the exact text expected back includes blank lines and spaces.
struct Case {
  std::string html;
  std::string markdown;
};

// The comparisons are EXPECTs, so one mismatch does not hide the cases after it, and the page at
// fault is printed with the difference.
void expectAll(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(convert(c.html), c.markdown) << c.html;
}

TEST(HTMLMarkdown, InlineElementsAndBlocks) {
  // Elements without content write no marks: a blank heading or bold run disappears, and a link
  // whose address is empty or starts with javascript: keeps just its text. A link that has an
  // address but no text shows the address, here /rel. The \x01 case is split into two literals
  // because the hex escape would otherwise swallow the b as another digit.
  expectAll({
      {"", ""},
      {"  plain\n\n text\there  ", "plain text here"},
      {"<p>one\nline\n</p><p>second</p>", "one line\n\nsecond"},
      {"<h2>Title <b>bold</b></h2><h3> </h3>after", "## Title **bold**\n\nafter"},
      {"<h1>a</h1><h6>f</h6>", "# a\n\n###### f"},
      {"<script>x()</script><style>p{}</style><nav>menu</nav><form><input>f</form>keep", "keep"},
      {"<head><title>T</title></head><body>body</body>", "body"},
      {"<a href=\"\">empty</a> <a href=\"javascript:void(0)\">js</a> <a href=\"/rel\"></a>", "empty js /rel"},
      {"<a href=\"../up?q=1\">relative <i>link</i></a>", "[relative *link*](../up?q=1)"},
      {"<a href=\"/x\"><img src=\"i.png\" alt=\"Logo\"></a>", "[![Logo](i.png)](/x)"},
      {"<img src=\"\" alt=\"no\"><img alt=\"none\"><img src=\"a.png\">", "![](a.png)"},
      {"<b>b</b> <strong>s</strong> <i>i</i> <em>e</em> <b>   </b>.", "**b** **s** *i* *e* ."},
      {"<p>line one<br>line two</p>", "line one\nline two"},
      {"above<hr>below", "above\n\n---\n\nbelow"},
      {"<code>a\n  b</code> <kbd>Ctrl</kbd> <samp></samp> <tt>t</tt>", "`a b` `Ctrl`  `t`"},
      {"<li>loose item</li>", "loose item"},
      {"<td>loose</td><td>cells</td>", "loose\n\ncells"},
      {"<span>in</span><custom-tag>line</custom-tag>", "inline"},
      {"<p>  a  </p>\n\n\n<div> <p>b</p> </div>", "a\n\nb"},
      {"x\u00A0\u2003y", "x y"},
      {"a\x01"
       "b",
       "a b"},
  });
}

TEST(HTMLMarkdown, Lists) {
  // Later lines of an item are indented by the width of its marker: two spaces under "- ", three
  // under "1. ", four under "11. ". An empty item is not written but still uses up its number, so
  // the list with an empty first item starts at 2. A start that is not a number counts as 1, and
  // numbering stays at the largest 64-bit value instead of overflowing.
  expectAll({
      {"<ul><li>one</li><li>two</li></ul>", "- one\n- two"},
      {"<ol start=\"3\"><li>c<li>d</ol>", "3. c\n4. d"},
      {"<ol start=\"x\"><li>a</ol><ol start=\"-2\"><li>m</ol><ol start=\"+9\"><li>n</ol>", "1. a\n\n-2. m\n\n9. n"},
      {"<ol start=\"9\"><li>i<li>j<li><p>k</p><p>l</p></ol>", "9. i\n10. j\n11. k\n    l"},
      {"<ul><li><p>first</p><p>second</p></li></ul>", "- first\n  second"},
      {"<ul><li>outer<ul><li>inner</li></ul></li></ul>", "- outer\n  - inner"},
      {"<ol><li>a<ol><li>b<ul><li>c</ul></ol></ol>", "1. a\n   1. b\n      - c"},
      {"<ul>text<li>kept</li><ul><li>dropped</li></ul><li></li><li>last</ul>", "- kept\n- last"},
      {"<ol><li></li><li>second</li></ol>", "2. second"},
      {"<ul><li> </li></ul>after", "after"},
      {"<ol start=\"9223372036854775807\"><li>a<li>b</ol>", "9223372036854775807. a\n9223372036854775807. b"},
  });
}

TEST(HTMLMarkdown, QuotationsAndTables) {
  // The first row becomes the header whether its cells are th or td, and the dashes follow its
  // cell count even when a later row is longer. A cell must stay on one line, so a nested table is
  // flattened into it with its own pipes escaped.
  expectAll({
      {"<blockquote><p>one</p><p>two</p></blockquote>", "> one\n> two"},
      {"<blockquote>outer<blockquote>inner</blockquote></blockquote>", "> outer\n> > inner"},
      {"<blockquote> </blockquote>x", "x"},
      {"<table><tr><th>Name</th><th>Value</th></tr><tr><td>a|b</td><td>1</td></tr><tr><td>c</td><td>2</td></tr>"
       "</table>",
       "| Name | Value |\n| --- | --- |\n| a\\|b | 1 |\n| c | 2 |"},
      {"<table><thead><tr><th>H</th></tr></thead><tbody><tr></tr><tr><td>x<td>y<td>z</tr></tbody></table>",
       "| H |\n| --- |\n| x | y | z |"},
      {"<table><tr><td>outer<table><tr><td>inner</td></tr></table></td></tr></table>",
       "| outer \\| inner \\| \\| --- \\| |\n| --- |"},
      {"<table></table><table><caption>c</caption></table>done", "done"},
      {"<table><tr><td><b>bold</b>\n cell</td><td></td></tr></table>", "| **bold** cell |  |\n| --- | --- |"},
  });
}

TEST(HTMLMarkdown, CodeFencesKeepTheirText) {
  // The language comes from the class word that starts with "language-". One line break after the
  // opening tag and those at the end are dropped, while indentation and inner breaks stay. Inside
  // items, quotations, cells and headings the code lines get no prefix or indent, because the
  // block replaces its placeholder after the surrounding text is laid out.
  expectAll({
      {"<pre><code class=\"hljs language-python extra\">def f():\n\n    return 1\n\n\n</code></pre>",
       "```python\ndef f():\n\n    return 1\n```"},
      {"<pre>\n  plain\n</pre>", "```\n  plain\n```"},
      {"<pre>\r\nwindows\r\nlines\r\n</pre>", "```\nwindows\r\nlines\n```"},
      {"<pre><span>lead</span><code>only this</code></pre>", "```\nonly this\n```"},
      {"<pre>a<br>b<script>x</script></pre>", "```\na\nb\n```"},
      {"<pre>\n</pre><pre></pre>x", "x"},
      {"<p>Run:</p><pre><code class=\"language-sh\">make &amp;&amp; make test</code></pre><p>Done.</p>",
       "Run:\n\n```sh\nmake && make test\n```\n\nDone."},
      {"<ul><li>step<pre>code\n  indented</pre></li></ul>", "- step\n  ```\ncode\n  indented\n```"},
      {"<blockquote><pre>q\nr</pre></blockquote>", "> ```\nq\nr\n```"},
      {"<table><tr><td><pre>x</pre></td></tr></table>", "| ```\nx\n``` |\n| --- |"},
      {"<h2>Title<pre>t</pre></h2>", "## Title ```\nt\n```"},
  });
}

// Each page spells the marker pair around a 0, in text, a link address, code or a language name.
// If the markers survived, the first code block could be put in a second time; the expected output
// has a bare 0 instead. "\x02" is a separate literal so that the 0 is not read as part of the
// escape.
TEST(HTMLMarkdown, APageCannotForgeCodePlaceholders) {
  // Marker characters from the page, raw or as references, are dropped before the code blocks go in.
  expectAll({
      {"<pre>secret</pre><p>\x02"
       "0\x03</p>",
       "```\nsecret\n```\n\n0"},
      {"<pre>secret</pre><p>&#2;0&#3;</p><a href=\"&#2;0&#3;\">l</a>", "```\nsecret\n```\n\n0\n\n[l](0)"},
      {"<pre>one</pre><pre>&#2;0&#3;</pre>", "```\none\n```\n\n```\n0\n```"},
      {"<pre><code class=\"language-&#2;0&#3;\">x</code></pre><pre>y</pre>", "```0\nx\n```\n\n```\ny\n```"},
  });
}

TEST(HTMLMarkdown, ARealisticPage) {
  // The page leaves out many end tags, as real pages do, so cells, rows and items must be closed
  // by the tag that follows. The raw string keeps its line breaks, which makes whitespace handling
  // part of the test.
  const std::string html = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Widget docs</title>
<script>window.analytics = {};</script><link rel="stylesheet" href="s.css"></head>
<body>
<nav><a href="/">Home</a> | <a href="/docs">Docs</a></nav>
<main>
<h1>Widget &mdash; Getting started</h1>
<p>The <strong>widget</strong> library renders <em>widgets</em>.
See the <a href="https://example.com/api">API reference</a>.</p>
<h2>Install</h2>
<pre><code class="language-bash">npm install widget
</code></pre>
<h2>Options</h2>
<table>
<thead><tr><th>Option<th>Default</thead>
<tbody><tr><td><code>size</code><td>10
<tr><td><code>color</code><td>&quot;red&quot;</tbody>
</table>
<ol><li>Create a widget.<li>Render it:
<ul><li>on a page</li><li>in a dialog</li></ul></ol>
<blockquote><p>Widgets are forever.</p></blockquote>
</main>
<footer>&copy; 2024 Widget Inc.</footer>
</body></html>)";
  // Head, nav and footer leave no trace, and the line break inside the paragraph becomes a space.
  // The inner list is indented by three, the width of "2. ".
  EXPECT_EQ(convert(html),
            "# Widget \u2014 Getting started\n"
            "\n"
            "The **widget** library renders *widgets*. See the [API reference](https://example.com/api).\n"
            "\n"
            "## Install\n"
            "\n"
            "```bash\n"
            "npm install widget\n"
            "```\n"
            "\n"
            "## Options\n"
            "\n"
            "| Option | Default |\n"
            "| --- | --- |\n"
            "| `size` | 10 |\n"
            "| `color` | \"red\" |\n"
            "\n"
            "1. Create a widget.\n"
            "2. Render it:\n"
            "   - on a page\n"
            "   - in a dialog\n"
            "\n"
            "> Widgets are forever.");
}

TEST(HTMLMarkdown, TidyAndCollapse) {
  // collapse shortens a run to one space but does not trim, so the outer spaces remain.
  EXPECT_EQ(html_markdown::collapse("  a \n\t b  "), " a b ");
  EXPECT_EQ(html_markdown::collapse("a\u2028\u3000b"), "a b");
  // With true, a run of blank lines between texts shrinks to one; with false, as in the next
  // check, none is kept. Both trim each line and drop blank lines at the ends.
  EXPECT_EQ(html_markdown::tidy("\n\n  a  \n\n\n b\u3000\n\n", true), "a\n\nb");
  EXPECT_EQ(html_markdown::tidy("a\n\n\nb\n", false), "a\nb");
  EXPECT_EQ(html_markdown::tidy(" \n \t\n", true), "");
}

TEST(HTMLMarkdown, DeepPagesRender) {
  // Deep enough that a walk using one stack frame per level would risk overflowing the stack,
  // which would crash the test program and not just fail a check.
  const int depth = 100'000;
  std::string divs;
  for (int i = 0; i < depth; ++i) divs += "<div><span>";
  divs += "deep";
  EXPECT_EQ(convert(divs), "deep");

  std::string mixed;
  // Block, link and emphasis take turns, so different kinds of element are nested in each other.
  // The check below asks only that the text survives.
  for (int i = 0; i < depth; ++i) mixed += (i % 3 == 0) ? "<section>" : (i % 3 == 1) ? "<a href=\"#\">" : "<em>";
  mixed += "x";
  const std::string out = convert(mixed);
  EXPECT_NE(out.find('x'), std::string::npos);

  // Formatting is kept 64 levels deep; deeper elements keep their text.
  std::string lists;
  for (int i = 0; i < depth; ++i) lists += "<ul><li>";
  lists += "leaf";
  std::string markers;
  // An item that begins with another list puts both markers on one line, so 64 kept levels give "-
  // " 64 times before the leaf.
  for (int i = 0; i < 64; ++i) markers += "- ";
  EXPECT_EQ(convert(lists), markers + "leaf");

  std::string quotes;
  for (int i = 0; i < depth; ++i) quotes += "<blockquote><b><a href=\"/x\">";
  quotes += "q";
  const std::string quoted = convert(quotes);
  // The start and end show that marks open in nesting order and close in reverse.
  EXPECT_TRUE(quoted.starts_with("> **[> **[> **[")) << quoted.substr(0, 20);
  EXPECT_TRUE(quoted.ends_with("](/x)**](/x)**")) << quoted.substr(quoted.size() - 20);
  EXPECT_NE(quoted.find(" q"), std::string::npos);
}

}  // namespace
}  // namespace quv
