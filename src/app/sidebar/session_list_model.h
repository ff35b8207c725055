// The session list's item model: top rows are the sections (the open sessions, then the age groups), session
// rows their children. It keeps what the rows show of a SessionListState (SessionRows); a new state with the
// same grouping changes only the rows whose content changed (dataChanged), a different grouping resets the
// model. A row's folder and relative update time are made when it is first shown; the times are refreshed
// on demand, for the rows the view shows.
#pragma once

#include <QtCore/QAbstractItemModel>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/sidebar/session_list_state.h"
#include "app/sidebar/session_rows.h"
#include "core/workspace/open_sessions.h"
#include "engine/base/clock.h"

namespace quv::app {

class SessionListModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  using Age = open_sessions::Age;
  using RowState = open_sessions::RowState;

  enum Role {
    kindRole = Qt::UserRole + 1,  // Kind
    idRole,                       // a session row's id
    stateRole,                    // RowState as int
    folderRole,                   // the folder with the home folder as "~"
    timeRole,                     // the relative update time
    forkRole,                     // "<8 characters>의 복사본", or nothing
    inUseRole,                    // bool
    unreadRole,                   // int
    countRole,                    // a section's session count
    foldedRole,                   // bool, age groups only
  };
  enum class Kind { openHeader, ageHeader, session };

  // `home` is the user's home folder, `zone` the IANA time zone the age groups count days in.
  SessionListModel(std::string home, std::string zone, QObject* parent = nullptr);

  void setState(const SessionListState& state, WallTime now);
  // The last state without its sessions, whose shown parts the rows keep.
  const SessionListState& state() const { return state_; }
  // Folded groups show their count; the view collapses them.
  void setFolded(std::set<Age> folded);
  const std::set<Age>& folded() const { return folded_; }

  // Recomputes the update times of `rows` at `now` and repaints those whose text changed. Gives how long until
  // the first of them changes again (nothing without session rows).
  std::optional<Duration> refreshTimes(WallTime now, const std::vector<QModelIndex>& rows);

  // The age group of a header; nothing for the open section and for session rows.
  std::optional<Age> ageOf(const QModelIndex& index) const;
  // The header of an age group, the row of a session (first match), or an invalid index.
  QModelIndex headerIndex(Age age) const;
  QModelIndex rowIndex(std::string_view id) const;
  // The age group a closed session is listed under; nothing for an open or unlisted one.
  std::optional<Age> groupOf(std::string_view id) const;
  // A session row's id, and its title ("새 세션" without one); nothing for headers and invalid indexes.
  std::optional<std::string> sessionID(const QModelIndex& index) const;
  std::optional<std::string> title(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override { return 1; }
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  using Row = SessionRows::Row;
  using Section = SessionRows::Section;
  // The texts of a row once shown.
  struct Shown {
    std::string folder;
    std::string time;
  };

  const Row* row(const QModelIndex& index) const;
  Shown& shown(const Row& row) const { return shown_[row.entry]; }
  std::string_view titleOf(const Row& row) const;
  QVariant sectionData(const Section& section, int role) const;
  QVariant rowData(const Row& row, int role) const;

  std::string home_;
  std::string zone_;
  WallTime now_{};
  SessionListState state_;
  std::set<Age> folded_;
  SessionRows rows_;
  // By the rows' session entries; a session listed twice shows the same texts.
  mutable std::unordered_map<std::uint32_t, Shown> shown_;
};

// A header's accessible name: "<title>, 접힘, 세션 <n>개" or "<title>, 펼침".
std::string groupAccessibleName(std::string_view title, int count, bool folded);

}  // namespace quv::app
