#include "app/sidebar/session_list_model.h"

#include <algorithm>
#include <unordered_map>

#include "app/sidebar/session_list_texts.h"
#include "core/workspace/home_path.h"
#include "core/workspace/relative_age.h"

namespace quv::app {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Child rows carry their section's index + 1; headers carry 0.
constexpr quintptr headerTag = 0;

std::string forkText(const std::optional<std::string>& source) {
  if (!source) return {};
  // The first 8 characters; ids are ASCII.
  return source->substr(0, 8) + std::string(session_list_texts::forkSuffix);
}

}  // namespace

std::string groupAccessibleName(std::string_view title, int count, bool folded) {
  std::string name(title);
  if (!folded) return name + std::string(session_list_texts::unfolded);
  return name + std::string(session_list_texts::foldedMiddle) + std::to_string(count) +
         std::string(session_list_texts::foldedEnd);
}

SessionListModel::SessionListModel(std::string home, std::string zone, QObject* parent)
    : QAbstractItemModel(parent),
      home_(std::move(home)),
      zone_(std::move(zone)),
      folded_(open_sessions::folded(std::nullopt)) {}

std::vector<SessionListModel::Section> SessionListModel::build(const SessionListState& state, WallTime now) const {
  std::vector<std::string> ids;
  ids.reserve(state.sessions.size());
  std::unordered_map<std::string_view, const SessionMeta*> metas;
  metas.reserve(state.sessions.size());
  for (const SessionMeta& meta : state.sessions) {
    ids.push_back(meta.id);
    metas.try_emplace(meta.id, &meta);  // a repeated id: the first entry wins
  }
  std::vector<Section> sections;
  if (!state.signedIn) return sections;
  const auto [open, recent] = open_sessions::groups(ids, state.openIDs);
  const std::set<std::string_view> openSet(state.openIDs.begin(), state.openIDs.end());
  auto rowsOf = [&](const std::vector<std::string>& group) {
    std::vector<Row> rows;
    rows.reserve(group.size());
    for (const std::string& id : group) {
      const auto found = metas.find(id);
      if (found == metas.end()) continue;
      Row row;
      row.meta = found->second;
      row.state = open_sessions::rowState(openSet.contains(id), state.running.contains(id), state.waiting.contains(id));
      const auto unread = state.unread.find(id);
      row.unread = unread == state.unread.end() ? 0 : unread->second;
      row.inUse = state.inUse.contains(id);
      rows.push_back(std::move(row));
    }
    return rows;
  };
  if (!open.empty()) sections.push_back(Section{std::nullopt, rowsOf(open)});
  const auto updated = [&](const std::string& id) -> std::optional<WallTime> {
    const auto found = metas.find(id);
    if (found == metas.end()) return std::nullopt;
    return found->second->updatedAt;
  };
  for (auto& [age, group] : open_sessions::byAge(recent, updated, now, zone_)) {
    sections.push_back(Section{age, rowsOf(group)});
  }
  return sections;
}

void SessionListModel::setState(SessionListState state, WallTime now) {
  // The rows point into the new state's sessions, whose buffer the move below keeps.
  std::vector<Section> next = build(state, now);
  now_ = now;
  const bool sameGrouping = std::ranges::equal(next, sections_, [](const Section& a, const Section& b) {
    return a.age == b.age && std::ranges::equal(a.rows, b.rows, [](const Row& x, const Row& y) {
             return x.meta->id == y.meta->id;
           });
  });
  if (!sameGrouping) {
    beginResetModel();
    sections_ = std::move(next);
    state_ = std::move(state);
    endResetModel();
    return;
  }
  std::vector<QModelIndex> changed;
  for (std::size_t s = 0; s < next.size(); ++s) {
    for (std::size_t r = 0; r < next[s].rows.size(); ++r) {
      Row& row = sections_[s].rows[r];
      Row& fresh = next[s].rows[r];
      if (fresh.sameContent(row)) {
        // An unchanged row keeps its shown texts: the refresh timer owns the time.
        fresh.folder = std::move(row.folder);
        fresh.time = std::move(row.time);
      } else {
        changed.push_back(createIndex(static_cast<int>(r), 0, static_cast<quintptr>(s + 1)));
      }
      row = std::move(fresh);
    }
  }
  state_ = std::move(state);
  for (const QModelIndex& index : changed) emit dataChanged(index, index);
}

void SessionListModel::setFolded(std::set<Age> folded) {
  if (folded == folded_) return;
  folded_ = std::move(folded);
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    if (!sections_[s].age) continue;
    const QModelIndex header = createIndex(static_cast<int>(s), 0, headerTag);
    emit dataChanged(header, header);
  }
}

std::optional<Duration> SessionListModel::refreshTimes(WallTime now, const std::vector<QModelIndex>& rows) {
  std::optional<Duration> next;
  for (const QModelIndex& index : rows) {
    if (!index.isValid() || index.internalId() == headerTag) continue;
    const std::size_t s = index.internalId() - 1;
    if (s >= sections_.size() || static_cast<std::size_t>(index.row()) >= sections_[s].rows.size()) continue;
    Row& row = sections_[s].rows[static_cast<std::size_t>(index.row())];
    std::string text = relative_age::text(row.meta->updatedAt, now);
    if (row.time.empty()) {
      row.time = std::move(text);  // not shown yet: nothing to repaint
    } else if (text != row.time) {
      row.time = std::move(text);
      emit dataChanged(index, index, {timeRole});
    }
    const Duration until = relative_age::nextChange(row.meta->updatedAt, now);
    if (!next || until < *next) next = until;
  }
  return next;
}

std::optional<SessionListModel::Age> SessionListModel::ageOf(const QModelIndex& index) const {
  if (!index.isValid() || index.internalId() != headerTag) return std::nullopt;
  return sections_[static_cast<std::size_t>(index.row())].age;
}

QModelIndex SessionListModel::headerIndex(Age age) const {
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    if (sections_[s].age == age) return createIndex(static_cast<int>(s), 0, headerTag);
  }
  return {};
}

QModelIndex SessionListModel::rowIndex(std::string_view id) const {
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    const auto& rows = sections_[s].rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].meta->id == id) return createIndex(static_cast<int>(r), 0, static_cast<quintptr>(s + 1));
    }
  }
  return {};
}

std::optional<SessionListModel::Age> SessionListModel::groupOf(std::string_view id) const {
  for (const Section& section : sections_) {
    if (!section.age) continue;
    for (const Row& row : section.rows) {
      if (row.meta->id == id) return section.age;
    }
  }
  return std::nullopt;
}

const SessionMeta* SessionListModel::meta(const QModelIndex& index) const {
  if (!index.isValid() || index.internalId() == headerTag) return nullptr;
  return sections_[index.internalId() - 1].rows[static_cast<std::size_t>(index.row())].meta;
}

QModelIndex SessionListModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid()) {
    if (static_cast<std::size_t>(row) >= sections_.size()) return {};
    return createIndex(row, 0, headerTag);
  }
  if (parent.internalId() != headerTag) return {};
  const std::size_t s = static_cast<std::size_t>(parent.row());
  if (s >= sections_.size() || static_cast<std::size_t>(row) >= sections_[s].rows.size()) return {};
  return createIndex(row, 0, static_cast<quintptr>(s + 1));
}

QModelIndex SessionListModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == headerTag) return {};
  return createIndex(static_cast<int>(child.internalId() - 1), 0, headerTag);
}

int SessionListModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(sections_.size());
  if (parent.internalId() != headerTag) return 0;
  return static_cast<int>(sections_[static_cast<std::size_t>(parent.row())].rows.size());
}

Qt::ItemFlags SessionListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  if (index.internalId() == headerTag) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (index.internalId() == headerTag) return sectionData(sections_[static_cast<std::size_t>(index.row())], role);
  return rowData(sections_[index.internalId() - 1].rows[static_cast<std::size_t>(index.row())], role);
}

QVariant SessionListModel::sectionData(const Section& section, int role) const {
  const int count = static_cast<int>(section.rows.size());
  const std::string_view title = section.age ? open_sessions::rawValue(*section.age) : open_sessions::openGroup;
  const bool folded = section.age && folded_.contains(*section.age);
  switch (role) {
    case Qt::DisplayRole:
      return qs(title);
    case kindRole:
      return static_cast<int>(section.age ? Kind::ageHeader : Kind::openHeader);
    case countRole:
      return count;
    case foldedRole:
      return folded;
    case Qt::AccessibleTextRole:
      if (!section.age) return qs(title);
      return qs(groupAccessibleName(title, count, folded));
    case Qt::ToolTipRole:
      if (!section.age) return {};
      return qs(folded ? session_list_texts::unfoldTip : session_list_texts::foldTip);
    default:
      return {};
  }
}

QVariant SessionListModel::rowData(const Row& row, int role) const {
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return qs(row.meta->title ? std::string_view(*row.meta->title) : session_list_texts::untitled);
    case kindRole:
      return static_cast<int>(Kind::session);
    case idRole:
      return qs(row.meta->id);
    case stateRole:
      return static_cast<int>(row.state);
    case folderRole:
      if (row.folder.empty()) row.folder = home_path::abbreviated(row.meta->cwd, home_);
      return qs(row.folder);
    case timeRole:
      if (row.time.empty()) row.time = relative_age::text(row.meta->updatedAt, now_);
      return qs(row.time);
    case forkRole:
      return row.meta->forkedFrom ? QVariant(qs(forkText(row.meta->forkedFrom))) : QVariant();
    case inUseRole:
      return row.inUse;
    case unreadRole:
      return row.unread;
    default:
      return {};
  }
}

}  // namespace quv::app
