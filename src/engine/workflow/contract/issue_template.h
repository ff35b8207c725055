// IssueTemplate: the body of an agent-written issue in both directions. A template file's "## " headings
// name its fields; render writes a body from the fields' texts and the contract JSON (ending in the contract
// block), parse reads the fields back out of a body. The line functions are the one normalisation that
// drafting and the transactions share with render and parse. Names and lines compare as bytes.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quv::workflow {

struct IssueField {
  std::string name;  // a template heading without its "## "
  std::string text;  // the field's Markdown
  friend bool operator==(const IssueField&, const IssueField&) = default;
};

// Why a template, a body, a fields document or a contract text could not be read or written.
struct IssueDraftError {
  std::string message;
  const std::string& describe() const { return message; }
  friend bool operator==(const IssueDraftError&, const IssueDraftError&) = default;
};

class IssueTemplate {
 public:
  static constexpr std::string_view contractHeading = "## Machine-readable Contract";

  // The template of a file's bytes (invalid UTF-8 replaced): at least one "## " heading, none empty or
  // repeated. Carriage returns that end a line are dropped, as clean drops them.
  static std::expected<IssueTemplate, IssueDraftError> init(std::string_view bytes);

  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<std::string>& fields() const { return fields_; }

  // The template's own text: before the first heading, and under each heading up to the next.
  struct Blocks {
    std::vector<std::string> head;
    std::vector<std::vector<std::string>> fixed;  // one per field, in heading order
  };
  Blocks blocks() const;

  // The body for exactly the template's fields (in any order) and the contract's JSON text.
  std::expected<std::string, IssueDraftError> render(const std::vector<IssueField>& fields,
                                                     std::string_view contractJSON) const;
  // One field per template field, in template order, with the texts as render's clean wrote them.
  std::expected<std::vector<IssueField>, IssueDraftError> parse(std::string_view body) const;

  // lf, splitLines, trimBlank, joined again with "\n"; carriage returns that end a line are dropped, so that
  // the text reads back the same from a body.
  static std::string clean(std::string_view text);
  // Every CR LF pair as one LF; a lone CR stays.
  static std::string lf(std::string_view text);
  // The pieces between line feeds, invalid UTF-8 replaced; the text after the last line feed is a line too.
  static std::vector<std::string> splitLines(std::string_view text);
  // Without Unicode White_Space at both ends (U+001C to U+001F stay).
  static std::string_view trimSpace(std::string_view text);
  // Without the leading and trailing lines that trimSpace empties.
  static std::vector<std::string> trimBlank(std::vector<std::string> lines);

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> fields_;
  std::vector<std::size_t> headingLines_;  // the index in lines_ of each field's heading
};

// Each text in Go quotes, joined with ", ".
std::string quoteJoin(const std::vector<std::string>& texts);

}  // namespace quv::workflow
