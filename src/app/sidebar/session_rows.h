// What the session list shows of a SessionListState, made in one pass: each listed session's texts (id,
// folder, title, fork source) copied into one buffer, and the rows split into the open sessions and the age
// groups. A repeated id is listed each time, showing its first entry. Nothing else is made per row: the
// list model makes a row's folder and time texts when the row is first shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sidebar/session_list_state.h"
#include "core/workspace/open_sessions.h"
#include "engine/base/clock.h"

namespace quv::app {

class SessionRows {
 public:
  using Age = open_sessions::Age;
  using RowState = open_sessions::RowState;

  struct Row {
    std::uint32_t entry = 0;  // the session's texts
    int unread = 0;
    RowState state = RowState::closed;
    bool inUse = false;
  };
  struct Section {
    std::optional<Age> age;  // nothing: the open sessions
    std::vector<Row> rows;
  };

  SessionRows() = default;
  // Signed out, nothing is listed. `zone` is the IANA time zone the age groups count days in.
  SessionRows(const SessionListState& state, WallTime now, std::string_view zone);

  const std::vector<Section>& sections() const { return sections_; }

  std::string_view id(const Row& row) const { return text(row.entry, 0); }
  std::string_view folder(const Row& row) const { return text(row.entry, 1); }
  std::optional<std::string_view> title(const Row& row) const { return optionalText(row.entry, 2); }
  std::optional<std::string_view> forkedFrom(const Row& row) const { return optionalText(row.entry, 3); }
  WallTime updatedAt(const Row& row) const { return entries_[row.entry].updatedAt; }

  // Whether `row` here and `other` in `rows` show the same session the same way.
  bool sameContent(const Row& row, const SessionRows& rows, const Row& other) const;

 private:
  // One listed session: its texts lie one after another in text_, each ending where the next starts.
  struct Entry {
    std::size_t ends[5] = {};  // the start, then the ends of the id, folder, title and fork source
    WallTime updatedAt{};
    Age age = Age::today;  // unless open
    bool hasTitle = false;
    bool hasFork = false;
  };

  std::string_view text(std::uint32_t entry, int part) const {
    const Entry& e = entries_[entry];
    return std::string_view(text_).substr(e.ends[part], e.ends[part + 1] - e.ends[part]);
  }
  std::optional<std::string_view> optionalText(std::uint32_t entry, int part) const {
    const Entry& e = entries_[entry];
    if (!(part == 2 ? e.hasTitle : e.hasFork)) return std::nullopt;
    return text(entry, part);
  }

  std::string text_;
  std::vector<Entry> entries_;
  std::vector<Section> sections_;
};

}  // namespace quv::app
