// IssueTemplate::render and parse: a body from fields and a contract, and the fields back out of a body.
#include <algorithm>

#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/json_indent.h"

namespace quv::workflow {
namespace {

// The separator goes in only before the second and later lines, so an empty list gives an empty
// text and a single line comes back unchanged.
std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += separator;
    out += lines[i];
  }
  return out;
}

// A bare std::unexpected converts to an expected of any value type, so render and parse can both
// return it directly.
std::unexpected<IssueDraftError> failure(std::string message) {
  return std::unexpected(IssueDraftError{std::move(message)});
}

// Whether a line ends field k's section: the contract heading or the heading of a later field.
bool endsSection(const std::vector<std::string>& fields, std::size_t k, std::string_view line) {
  // This heading ends a section whichever field is open; for the last field it is the only line
  // that can.
  if (line == IssueTemplate::contractHeading) return true;
  if (!line.starts_with("## ")) return false;
  // The search starts after k, so a line repeating this field's own heading or an earlier one
  // stays ordinary text. With fields A, B, C and k = 1, "## C" ends the section while "## A" does
  // not.
  return std::find(fields.begin() + static_cast<std::ptrdiff_t>(k) + 1, fields.end(), line.substr(3)) !=
         fields.end();
}

}  // namespace

std::expected<std::string, IssueDraftError> IssueTemplate::render(const std::vector<IssueField>& given,
                                                                  std::string_view contractJSON) const {
  std::vector<std::string> names;
  for (const auto& field : given) {
    // Repeats are refused first because the text is later looked up by name, which would take the
    // first entry and silently drop the second.
    if (std::ranges::find(names, field.name) != names.end())
      return failure("field " + JSchema::goQuote(field.name) + " is given twice");
    names.push_back(field.name);
  }
  // Both lists are filled before anything is reported, so one message can name the unknown and the
  // missing fields together.
  std::vector<std::string> unknown;
  for (const auto& name : names)
    if (std::ranges::find(fields_, name) == fields_.end()) unknown.push_back(name);
  std::vector<std::string> missing;
  for (const auto& name : fields_)
    if (std::ranges::find(names, name) == names.end()) missing.push_back(name);
  if (!unknown.empty()) {
    std::string message = "field " + JSchema::goQuote(unknown.front()) + " is not in the template";
    if (unknown.size() > 1) message += " (nor " + quoteJoin({unknown.begin() + 1, unknown.end()}) + ")";
    message += " (its fields: " + joined(fields_, ", ") + ")";
    if (!missing.empty()) message += "; missing: " + joined(missing, ", ");
    return failure(std::move(message));
  }
  // Past this check every template field has an entry in given, which is why the lookup below is
  // dereferenced without a test.
  if (!missing.empty()) return failure("fields missing: " + joined(missing, ", "));
  auto indented = JSONIndent::indent(contractJSON);
  if (!indented) return failure(std::move(indented).error());

  const Blocks parts = blocks();
  std::string body;
  for (const auto& line : parts.head) body += line + "\n";
  // The template's order decides the order of the sections, not the order in which the fields were
  // given.
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    const std::string& name = fields_[k];
    const auto field = std::ranges::find(given, name, &IssueField::name);
    const std::string text = clean(field->text);
    // The cleaned text is tested with the same function parse uses to find a section's end; a line
    // accepted here wrongly would make parse cut the field short at that line.
    for (const auto& line : splitLines(text))
      if (endsSection(fields_, k, line))
        return failure("field " + JSchema::goQuote(name) + " has a line " + JSchema::goQuote(line) +
                       " that would end the field");
    body += "\n## " + name + "\n\n";
    // An empty text leaves only the heading and blank lines, which parse reads back as an empty
    // field.
    if (!text.empty()) body += text + "\n";
    if (!parts.fixed[k].empty()) body += "\n" + joined(parts.fixed[k], "\n") + "\n";
  }
  body += "\n";
  body += contractHeading;
  body += "\n\n";
  body += ContractFile::startMarker;
  body += "\n" + *indented + "\n";
  body += ContractFile::endMarker;
  body += "\n";
  return body;
}

std::expected<std::vector<IssueField>, IssueDraftError> IssueTemplate::parse(std::string_view body) const {
  const std::vector<std::string> lines = splitLines(lf(body));
  const Blocks parts = blocks();
  auto blank = [](const std::string& line) { return trimSpace(line).empty(); };
  std::size_t at = 0;
  while (at < lines.size() && blank(lines[at])) ++at;
  // Leading blank lines are skipped, but from there the head must match line by line with nothing
  // in between.
  for (const auto& expected : parts.head) {
    if (at >= lines.size() || lines[at] != expected)
      return failure("body does not start with the template text " + JSchema::goQuote(expected));
    ++at;
  }
  std::vector<IssueField> result;
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    const std::string& name = fields_[k];
    const std::string heading = "## " + name;
    while (at < lines.size() && blank(lines[at])) ++at;
    if (at >= lines.size() || lines[at] != heading)
      return failure("body lacks the heading " + JSchema::goQuote(heading) + " where the template has it");
    // The section is the half-open range from start to at, without its heading. For "## A", "",
    // "x", "", "## B" with A at index 0, start is 1, at stops at 4, and trimming leaves "x".
    const std::size_t start = ++at;
    while (at < lines.size() && !endsSection(fields_, k, lines[at])) ++at;
    std::vector<std::string> section = trimBlank({lines.begin() + static_cast<std::ptrdiff_t>(start),
                                                  lines.begin() + static_cast<std::ptrdiff_t>(at)});
    const auto& fixed = parts.fixed[k];
    if (!fixed.empty()) {
      // The size comparison must come first, since it keeps the iterator subtraction from reaching
      // before the start of the section.
      const bool ends = section.size() >= fixed.size() &&
                        std::equal(fixed.begin(), fixed.end(), section.end() - static_cast<std::ptrdiff_t>(fixed.size()));
      if (!ends)
        return failure("field " + JSchema::goQuote(name) + " lacks the template text " +
                       JSchema::goQuote(joined(fixed, " ")));
      section.resize(section.size() - fixed.size());
      // Removing the fixed text exposes the blank line render puts before it, so the rest is
      // trimmed a second time.
      section = trimBlank(std::move(section));
    }
    result.push_back(IssueField{name, joined(section, "\n")});
  }
  // Only the presence of this heading is checked; what follows it, the contract block included, is
  // not read here.
  if (at >= lines.size() || lines[at] != contractHeading)
    return failure("body lacks the " + JSchema::goQuote(contractHeading) + " section after the fields");
  return result;
}

}  // namespace quv::workflow
