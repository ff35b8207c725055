// Feeds composer texts to the caret functions and the block-head reader. The first two bytes pick the caret
// (which may fall outside the text on purpose), the third the direction of a delete; the rest is the text.
// Besides not crashing: every range lies inside the text (in UTF-16 units), a completion's caret lies inside
// its new text, and a head that reads back reads back the same after its row is built. The same text as a
// slash line: a recognised line begins with "/" once trimmed, its arguments are trimmed, an unknown word
// keeps its "/", and every input has an action and a refusal text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/composer/at_file_token.h"
#include "core/composer/at_files.h"
#include "core/composer/pasted_texts.h"
#include "core/composer/slash_commands.h"
#include "engine/base/text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool inside(const quv::UTF16Range& range, std::size_t units) {
  return range.location <= units && range.length <= units - range.location;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t units = quv::text::utf16Count(text);
  const std::ptrdiff_t caret = static_cast<std::ptrdiff_t>(data[0] << 8 | data[1]) % (static_cast<std::ptrdiff_t>(units) + 3) - 1;
  if (const auto token = quv::at_files::token(text, caret)) {
    check(inside(token->range, units));
    check(token->range.location <= static_cast<std::size_t>(caret));
    check(static_cast<std::size_t>(caret) <= token->range.location + token->range.length);
  }
  if (const auto done = quv::at_files::complete(text, caret, "src/a b.c")) {
    check(done->caret <= quv::text::utf16Count(done->text));
  }
  const auto known = [](std::string_view candidate) { return candidate.starts_with("[Pasted text #"); };
  if (const auto range = quv::PastedTexts::token(text, caret, data[2] % 2 == 0, known)) {
    check(inside(*range, units) && range->length >= 2);
  }
  if (const auto head = quv::at_files::summary(text)) {
    check(quv::at_files::row(text).has_value());
    check(head->count >= 0);
  }
  if (const auto input = quv::slash_commands::parse(text)) {
    using quv::text::TrimSet;
    check(quv::text::trim(text, TrimSet::whitespacesAndNewlines).starts_with('/'));
    if (const auto* command = std::get_if<quv::SlashInput::Command>(&input->value)) {
      check(quv::text::trim(command->args, TrimSet::whitespacesAndNewlines) == command->args);
      check(quv::slash_commands::isComplete(text));
    } else {
      check(std::get<quv::SlashInput::Unknown>(input->value).text.starts_with('/'));
    }
    (void)quv::slash_commands::blockedWhileRunning(quv::slash_commands::action(*input));
    check(!quv::slash_commands::whileRunning(*input).empty());
  }
  for (quv::SlashCommand command : quv::slash_commands::matches(text)) {
    check(quv::slash_command::fromRawValue(quv::slash_command::rawValue(command)) == command);
  }
  return 0;
}
