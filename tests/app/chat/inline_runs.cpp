/*
 * Turns parser runs and reference HTML into the same normal form, a list of styled pieces that can
 * be compared directly. Both ways collect pieces through add(), which joins neighbours of equal
 * style, and finish with trimmedAroundBreaks(), which drops white space beside line feeds. Link
 * targets meet in the middle: hrefOf() encodes the parser's target, while the HTML side only
 * undoes the entities in its href.
 */
#include "inline_runs.h"

#include <cstring>

namespace quv::app::test {

namespace {

// Skipping empty pieces and joining equal neighbours makes the result independent of how a source
// splits its text: "a" and "b" in the same style end up as one piece "ab".
void add(Pieces& pieces, Piece piece) {
  if (piece.text.empty()) return;
  if (!pieces.empty()) {
    Piece& last = pieces.back();
    if (last.bold == piece.bold && last.italic == piece.italic && last.mono == piece.mono &&
        last.strike == piece.strike && last.link == piece.link) {
      last.text += piece.text;
      return;
    }
  }
  pieces.push_back(std::move(piece));
}

// Spaces and tabs next to line feeds go, outside code.
Pieces trimmedAroundBreaks(Pieces pieces) {
  // White space and the line feed it touches may lie in different pieces, so the marks are made
  // over the joined text: "a  \n  b" loses four characters and becomes "a\nb".
  std::string all;
  for (const auto& p : pieces) all += p.text;
  std::vector<bool> drop(all.size(), false);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] != '\n') continue;
    for (std::size_t j = i; j > 0 && (all[j - 1] == ' ' || all[j - 1] == '\t'); --j) drop[j - 1] = true;
    for (std::size_t j = i + 1; j < all.size() && (all[j] == ' ' || all[j] == '\t'); ++j) drop[j] = true;
  }
  Pieces out;
  std::size_t at = 0;
  for (auto& p : pieces) {
    std::string kept;
    // The position at advances for each character, kept or dropped, to stay in step with the
    // joined text. Code keeps its spaces even where they are marked.
    for (std::size_t k = 0; k < p.text.size(); ++k, ++at) {
      if (p.mono || !drop[at]) kept += p.text[k];
    }
    p.text = kept;
    add(out, p);
  }
  return out;
}

// Works in one pass and steps over each replaced entity, so "&amp;lt;" becomes "&lt;" and is not
// decoded a second time.
std::string unescapedHtml(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    static const std::pair<std::string_view, char> kNames[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#x27;", '\''}, {"&#39;", '\''}};
    bool done = false;
    for (const auto& [name, c] : kNames) {
      if (s.substr(i, name.size()) == name) {
        out += c;
        i += name.size();
        done = true;
        break;
      }
    }
    if (!done) out += s[i++];
  }
  return out;
}

}  // namespace

Pieces piecesOf(const inline_markdown::Parsed& parsed) {
  Pieces pieces;
  for (const auto& run : parsed.runs) {
    QString text = parsed.text.sliced(run.start, run.length);
    text.replace(QChar(0x2028), run.mono ? QChar(' ') : QChar('\n'));
    add(pieces, {text.toStdString(), run.bold, run.italic, run.mono, run.strike,
                 run.link ? std::optional(hrefOf(*run.link)) : std::nullopt});
  }
  return trimmedAroundBreaks(std::move(pieces));
}

bool piecesOfHtml(std::string_view html, Pieces& out) {
  if (html.starts_with("<p>")) html.remove_prefix(3);
  while (!html.empty() && html.back() == '\n') html.remove_suffix(1);
  if (html.ends_with("</p>")) html.remove_suffix(4);
  // Counters rather than flags, so that text after the inner close of nested em tags is still
  // italic.
  int bold = 0, italic = 0, mono = 0, strike = 0;
  std::optional<std::string> link;
  Pieces pieces;
  std::string text;
  // Has to run before a tag changes the counters or the link, because the text gathered so far
  // belongs to the styles in force until then.
  const auto flush = [&] {
    add(pieces, {unescapedHtml(text), bold > 0, italic > 0, mono > 0, strike > 0, link});
    text.clear();
  };
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] != '<') {
      text += html[i++];
      continue;
    }
    const std::size_t end = html.find('>', i);
    if (end == std::string_view::npos) return false;
    const std::string_view tag = html.substr(i + 1, end - i - 1);
    i = end + 1;
    if (tag == "br /") {
      // A hard break: the line feed after it is the break.
      continue;
    }
    flush();
    if (tag == "em") ++italic;
    else if (tag == "/em") --italic;
    else if (tag == "strong") ++bold;
    else if (tag == "/strong") --bold;
    else if (tag == "code") ++mono;
    else if (tag == "/code") --mono;
    else if (tag == "del") ++strike;
    else if (tag == "/del") --strike;
    else if (tag == "/a") link.reset();
    else if (tag.starts_with("a href=\"")) {
      // The prefix up to and including the opening quote is 8 characters long; whatever follows
      // the closing quote, such as a title, is ignored.
      const std::size_t close = tag.find('"', 8);
      if (close == std::string_view::npos) return false;
      link = unescapedHtml(tag.substr(8, close - 8));
    } else {
      return false;
    }
  }
  flush();
  // Written only once the whole input has been read, so out keeps its old value when the result is
  // false.
  out = trimmedAroundBreaks(std::move(pieces));
  return true;
}

std::string hrefOf(const QString& target) {
  static const char* safe = "-_.+!*'(),%#@?=;:/,+&$~";
  std::string out;
  for (const unsigned char c : target.toStdString()) {
    // Works on UTF-8 bytes: "한" is ED 95 9C and becomes "%ED%95%9C". A "%" passes unchanged, so a
    // target that is already encoded is not encoded twice. The zero test is needed because strchr
    // also finds the string's terminator.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        (c != 0 && std::strchr(safe, c))) {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const Piece& p) {
  out << "{\"" << p.text << "\"";
  if (p.bold) out << " bold";
  if (p.italic) out << " italic";
  if (p.mono) out << " mono";
  if (p.strike) out << " strike";
  if (p.link) out << " link=" << *p.link;
  return out << "}";
}

}  // namespace quv::app::test
