// The app's user-facing texts: a Korean and an English table keyed by dotted message keys, compiled in from
// messages/messages.tsv, and the lookup that fills {name} placeholders. Callers ask for Korean ("ko"); the
// English table is the alternative.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quv {

struct QuvStrings {
  using Table = std::unordered_map<std::string_view, std::string>;
  struct Row {
    std::string_view key;
    std::string ko;
    std::string en;
  };

  // The text of `key` in `lang` ("en" exactly gives English; anything else, and a key the English table
  // lacks, gives Korean; a key neither table holds gives the key), with every "{name}" of `values`
  // replaced, entry by entry, at every place it occurs; a particle written right after a placeholder is the
  // one that follows its value (korean_particles.h: "{v}으로" with "0.2.1" gives "0.2.1로"). Any thread may
  // call it.
  static std::string t(std::string_view key, const std::map<std::string, std::string>& values = {},
                       std::string_view lang = "ko");

  // The tables, each built once on first use.
  static const Table& ko();
  static const Table& en();
  // Every row in the data file's order.
  static const std::vector<Row>& rows();
};

}  // namespace quv
