#include "catalogue.h"

#include <algorithm>
#include <fstream>
#include <utility>

namespace quv::differential {
namespace {

constexpr std::array<std::pair<Family, std::string_view>, 13> kFamilyNames{{
    {Family::comment, "comment"},
    {Family::hereDocument, "here-document"},
    {Family::runtimeWord, "runtime-word"},
    {Family::valueAsCode, "value-as-code"},
    {Family::rebinding, "rebound-name"},
    {Family::commandOption, "command-option"},
    {Family::optionSpelling, "option-spelling"},
    {Family::environmentCommand, "environment-command"},
    {Family::unknownRunner, "unknown-runner"},
    {Family::writtenThenRun, "written-then-run"},
    {Family::knownRunner, "known-runner"},
    {Family::placement, "placement"},
    {Family::payload, "payload"},
}};

std::optional<Shape> shapeFromName(std::string_view name) {
  if (name == "plain") return Shape::plain;
  if (name == "simple") return Shape::simple;
  if (name == "line") return Shape::line;
  if (name == "text") return Shape::text;
  return std::nullopt;
}

std::vector<std::string> wordsOf(std::string_view text, char separator = ' ') {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// ⏎ and ⇥ stand for a line break and a tab.
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 3) == "\xe2\x8f\x8e") {
      out.push_back('\n');
      i += 2;
    } else if (text.substr(i, 3) == "\xe2\x87\xa5") {
      out.push_back('\t');
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

struct Reader {
  Catalogue& catalogue;
  std::optional<Family> family;

  // An error text, empty when the line is read.
  std::string line(std::string_view text, const std::string& where) {
    if (text.empty() || text.front() == '#') return {};
    const std::size_t colon = text.find(": ");
    if (colon == std::string_view::npos) return "no \": \" in the line";
    const std::vector<std::string> head = wordsOf(text.substr(0, colon));
    const std::string_view rest = text.substr(colon + 2);
    if (head.empty()) return "nothing before \": \"";
    const std::string& kind = head.front();
    if (kind == "family" && head.size() == 1) {
      family = familyFromName(rest);
      return family ? "" : "no family " + std::string(rest);
    }
    if (kind == "stray" || kind == "quote" || kind == "name" || kind == "runner") {
      auto& list = kind == "stray"   ? catalogue.strays
                   : kind == "quote" ? catalogue.quotes
                   : kind == "name"  ? catalogue.names
                                     : catalogue.runners;
      list.emplace_back(rest);
      return {};
    }
    if (kind == "options") return options(head, rest);
    if (kind == "wrap" || kind == "leaf") return piece(head, rest, where);
    return "no entry kind " + kind;
  }

  std::string options(const std::vector<std::string>& head, std::string_view rest) {
    if (head.size() < 2) return "options without a program";
    ProgramOptions program{head[1], std::string(rest), {}, true};
    for (std::size_t i = 2; i < head.size(); ++i) {
      if (head[i] == "exact") {
        program.abbreviates = false;
      } else if (head[i].starts_with("flags=")) {
        program.clusterFlags = head[i].substr(6);
      } else {
        return "no options word " + head[i];
      }
    }
    catalogue.programs.push_back(std::move(program));
    return {};
  }

  std::string piece(const std::vector<std::string>& head, std::string_view rest, const std::string& where) {
    if (!family) return "a piece before any family";
    Piece piece;
    piece.family = *family;
    piece.leaf = head[0] == "leaf";
    piece.pattern = unescaped(rest);
    piece.source = where;
    std::size_t at = 1;
    const auto shape = [&](Shape& out) {
      const auto read = at < head.size() ? shapeFromName(head[at]) : std::nullopt;
      if (read) {
        out = *read;
        ++at;
      }
      return read.has_value();
    };
    if (!piece.leaf && !shape(piece.accepts)) return "a wrap without what it accepts";
    if (!shape(piece.gives)) return "a piece without what it gives";
    if (piece.leaf) piece.accepts = piece.gives;
    for (; at < head.size(); ++at) {
      if (head[at] == "remove") {
        piece.effects = kRemoves;
      } else if (head[at] == "push") {
        piece.effects = kPushes;
      } else if (head[at].starts_with("needs=")) {
        piece.programs = wordsOf(std::string_view(head[at]).substr(6), ',');
      } else {
        return "no piece word " + head[at];
      }
    }
    catalogue.pieces.push_back(std::move(piece));
    return {};
  }
};

}  // namespace

std::string_view familyName(Family family) {
  for (const auto& [value, name] : kFamilyNames) {
    if (value == family) return name;
  }
  return "?";
}

std::optional<Family> familyFromName(std::string_view name) {
  for (const auto& [value, known] : kFamilyNames) {
    if (known == name) return value;
  }
  return std::nullopt;
}

bool isProbed(Family family) {
  return std::find(kProbedFamilies.begin(), kProbedFamilies.end(), family) != kProbedFamilies.end();
}

const ProgramOptions* Catalogue::options(std::string_view program) const {
  const auto found = std::find_if(programs.begin(), programs.end(),
                                  [&](const ProgramOptions& options) { return options.program == program; });
  return found == programs.end() ? nullptr : &*found;
}

std::expected<Catalogue, std::string> readCatalogue(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  if (error) return std::unexpected("cannot read " + folder.string() + ": " + error.message());
  std::sort(files.begin(), files.end());
  Catalogue catalogue;
  for (const auto& file : files) {
    std::ifstream in(file);
    Reader reader{catalogue, std::nullopt};
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      const std::string where = file.filename().string() + ":" + std::to_string(number);
      if (std::string problem = reader.line(text, where); !problem.empty()) return std::unexpected(where + ": " + problem);
    }
  }
  if (catalogue.pieces.empty() || catalogue.strays.empty() || catalogue.quotes.empty() || catalogue.names.empty() ||
      catalogue.runners.empty()) {
    return std::unexpected("the catalogue in " + folder.string() + " lacks pieces or word lists");
  }
  return catalogue;
}

}  // namespace quv::differential
