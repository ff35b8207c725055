// The pack paths and kinds the workflow's readers take from the built-in pack, each with the reader that takes
// it. A reader that starts to read a further pack path adds its row here, and the file to the pack folder.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quv::workflow::test {

struct PackRow {
  enum class From { applied, original, kind };
  From from;
  std::string_view name;    // a pack path, or for kind rows a catalogue kind
  std::string_view reader;  // who reads it
  bool older = false;       // the revision before the shipped one needs it too: the upgrade starts there
  std::string describe() const;
};

std::span<const PackRow> packRows();

}  // namespace quv::workflow::test
