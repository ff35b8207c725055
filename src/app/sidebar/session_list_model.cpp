/*
 * Serves a two-level tree out of one SessionRows value that setState replaces as a whole. An index
 * holds no pointer: its internal id is 0 for a header and the section's number plus 1 for a
 * session row, which is enough for parent() and data() to find their way back. The folder and time
 * texts live beside the rows in shown_, filled by the first data() call that needs them;
 * refreshTimes then updates the times. Indexes and Row pointers are good only until the next
 * setState.
 */
#include "app/sidebar/session_list_model.h"

#include <algorithm>

#include "app/sidebar/session_list_texts.h"
#include "core/workspace/home_path.h"
#include "core/workspace/relative_age.h"

namespace quv::app {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Child rows carry their section's index + 1; headers carry 0.
constexpr quintptr headerTag = 0;

// Cuts by bytes, so the source must be ASCII or a character could be split; an id shorter than 8
// is kept whole. "0123456789" gives "01234567의 복사본".
std::string forkText(std::string_view source) {
  // The first 8 characters; ids are ASCII.
  return std::string(source.substr(0, 8)) + std::string(session_list_texts::forkSuffix);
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

void SessionListModel::setState(const SessionListState& state, WallTime now) {
  SessionRows next(state, now, zone_);
  now_ = now;
  // Everything but the sessions is copied, and before any signal, so a slot that reads state()
  // during the update finds the new values.
  state_.openIDs = state.openIDs;
  state_.selectedID = state.selectedID;
  state_.running = state.running;
  state_.waiting = state.waiting;
  state_.inUse = state.inUse;
  state_.unread = state.unread;
  state_.signedIn = state.signedIn;
  const auto& before = rows_.sections();
  const auto& after = next.sections();
  // The grouping is the same when both have the same sections with the same ids in the same order.
  // A new title alone passes; two sessions that swap places do not. Entry numbers belong to their
  // own SessionRows, so each row's id is looked up in the set it came from.
  const bool sameGrouping = std::ranges::equal(after, before, [&](const Section& a, const Section& b) {
    return a.age == b.age && std::ranges::equal(a.rows, b.rows, [&](const Row& x, const Row& y) {
             return next.id(x) == rows_.id(y);
           });
  });
  if (!sameGrouping) {
    beginResetModel();
    rows_ = std::move(next);
    // The texts are keyed by entry numbers of the old rows, so keeping them could give a session
    // another one's folder or time. A reset also makes a QTreeView forget its selection and
    // expanded rows, which have to be restored afterwards.
    shown_.clear();
    endResetModel();
    return;
  }
  // The indexes are collected now and announced only after rows_ is replaced, since a view may
  // read data() from within dataChanged. They stay right across the swap because the grouping, and
  // so each position, is the same.
  std::vector<QModelIndex> changed;
  std::unordered_map<std::uint32_t, Shown> kept;
  for (std::size_t s = 0; s < after.size(); ++s) {
    for (std::size_t r = 0; r < after[s].rows.size(); ++r) {
      const Row& fresh = after[s].rows[r];
      const Row& old = before[s].rows[r];
      if (!next.sameContent(fresh, rows_, old)) {
        // A changed row is not carried into `kept`, so its folder and time are made anew when next
        // asked for.
        changed.push_back(createIndex(static_cast<int>(r), 0, static_cast<quintptr>(s + 1)));
        continue;
      }
      // An unchanged row keeps its shown texts: the refresh timer owns the time.
      if (const auto found = shown_.find(old.entry); found != shown_.end()) {
        // A session listed twice reaches this line twice with one entry. try_emplace leaves its
        // argument unmoved when the key exists, so the second pass cannot overwrite the kept texts
        // with emptied ones.
        kept.try_emplace(fresh.entry, std::move(found->second));
      }
    }
  }
  rows_ = std::move(next);
  shown_ = std::move(kept);
  for (const QModelIndex& index : changed) emit dataChanged(index, index);
}

void SessionListModel::setFolded(std::set<Age> folded) {
  if (folded == folded_) return;
  folded_ = std::move(folded);
  const auto& sections = rows_.sections();
  for (std::size_t s = 0; s < sections.size(); ++s) {
    // The open section has no age and cannot be folded, so its header needs no repaint.
    if (!sections[s].age) continue;
    const QModelIndex header = createIndex(static_cast<int>(s), 0, headerTag);
    emit dataChanged(header, header);
  }
}

// Headers and invalid indexes are skipped. The result is the shortest wait: rows that change in 40
// s and in 5 s give 5 s.
std::optional<Duration> SessionListModel::refreshTimes(WallTime now, const std::vector<QModelIndex>& rows) {
  std::optional<Duration> next;
  for (const QModelIndex& index : rows) {
    const Row* listed = row(index);
    if (listed == nullptr) continue;
    const WallTime updated = rows_.updatedAt(*listed);
    std::string text = relative_age::text(updated, now);
    std::string& time = shown(*listed).time;
    if (time.empty()) {
      time = std::move(text);  // not shown yet: nothing to repaint
    } else if (text != time) {
      time = std::move(text);
      emit dataChanged(index, index, {timeRole});
    }
    const Duration until = relative_age::nextChange(updated, now);
    if (!next || until < *next) next = until;
  }
  return next;
}

// Gives null for headers, for indexes of another model and for positions out of range, so callers
// can pass any index. An internal id of 3 means sections[2].
const SessionListModel::Row* SessionListModel::row(const QModelIndex& index) const {
  if (!index.isValid() || index.internalId() == headerTag || index.model() != this) return nullptr;
  const auto& sections = rows_.sections();
  const std::size_t s = index.internalId() - 1;
  if (s >= sections.size() || static_cast<std::size_t>(index.row()) >= sections[s].rows.size()) return nullptr;
  return &sections[s].rows[static_cast<std::size_t>(index.row())];
}

std::optional<SessionListModel::Age> SessionListModel::ageOf(const QModelIndex& index) const {
  if (!index.isValid() || index.internalId() != headerTag) return std::nullopt;
  // The row is not range-checked here: the index must be a current one of this model.
  return rows_.sections()[static_cast<std::size_t>(index.row())].age;
}

QModelIndex SessionListModel::headerIndex(Age age) const {
  const auto& sections = rows_.sections();
  for (std::size_t s = 0; s < sections.size(); ++s) {
    // The open section's empty age never equals a given one; a group without a section gives the
    // invalid index below.
    if (sections[s].age == age) return createIndex(static_cast<int>(s), 0, headerTag);
  }
  return {};
}

QModelIndex SessionListModel::rowIndex(std::string_view id) const {
  const auto& sections = rows_.sections();
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const auto& rows = sections[s].rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows_.id(rows[r]) == id) return createIndex(static_cast<int>(r), 0, static_cast<quintptr>(s + 1));
    }
  }
  return {};
}

std::optional<SessionListModel::Age> SessionListModel::groupOf(std::string_view id) const {
  for (const Section& section : rows_.sections()) {
    if (!section.age) continue;
    for (const Row& row : section.rows) {
      if (rows_.id(row) == id) return section.age;
    }
  }
  return std::nullopt;
}

std::optional<std::string> SessionListModel::sessionID(const QModelIndex& index) const {
  const Row* listed = row(index);
  if (listed == nullptr) return std::nullopt;
  return std::string(rows_.id(*listed));
}

std::optional<std::string> SessionListModel::title(const QModelIndex& index) const {
  const Row* listed = row(index);
  if (listed == nullptr) return std::nullopt;
  return std::string(titleOf(*listed));
}

// The result may point into rows_, so callers copy it before the next setState.
std::string_view SessionListModel::titleOf(const Row& row) const {
  return rows_.title(row).value_or(session_list_texts::untitled);
}

// Only headers have children, and only in column 0. Row 2 under the header at row 1 becomes an
// index with row 2 and internal id 2; parent() subtracts 1 to get back to header row 1.
QModelIndex SessionListModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  const auto& sections = rows_.sections();
  if (!parent.isValid()) {
    if (static_cast<std::size_t>(row) >= sections.size()) return {};
    return createIndex(row, 0, headerTag);
  }
  if (parent.internalId() != headerTag) return {};
  const std::size_t s = static_cast<std::size_t>(parent.row());
  if (s >= sections.size() || static_cast<std::size_t>(row) >= sections[s].rows.size()) return {};
  return createIndex(row, 0, static_cast<quintptr>(s + 1));
}

QModelIndex SessionListModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == headerTag) return {};
  return createIndex(static_cast<int>(child.internalId() - 1), 0, headerTag);
}

int SessionListModel::rowCount(const QModelIndex& parent) const {
  const auto& sections = rows_.sections();
  if (!parent.isValid()) return static_cast<int>(sections.size());
  if (parent.internalId() != headerTag) return 0;
  return static_cast<int>(sections[static_cast<std::size_t>(parent.row())].rows.size());
}

Qt::ItemFlags SessionListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Headers take clicks but cannot be selected, so a selection made through the view holds session
  // rows only.
  if (index.internalId() == headerTag) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto& sections = rows_.sections();
  if (index.internalId() == headerTag) return sectionData(sections[static_cast<std::size_t>(index.row())], role);
  return rowData(sections[index.internalId() - 1].rows[static_cast<std::size_t>(index.row())], role);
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
      return qs(titleOf(row));
    case kindRole:
      return static_cast<int>(Kind::session);
    case idRole:
      return qs(rows_.id(row));
    case stateRole:
      return static_cast<int>(row.state);
    case folderRole: {
      // An empty string marks a text not made yet. The cache is mutable because data() is const.
      std::string& folder = shown(row).folder;
      if (folder.empty()) folder = home_path::abbreviated(rows_.folder(row), home_);
      return qs(folder);
    }
    case timeRole: {
      std::string& time = shown(row).time;
      // Uses the time of the last setState, not the clock; refreshTimes corrects the text later.
      if (time.empty()) time = relative_age::text(rows_.updatedAt(row), now_);
      return qs(time);
    }
    case forkRole: {
      const auto source = rows_.forkedFrom(row);
      // An invalid QVariant, not an empty string, means no fork: the delegate tests isValid() both
      // to size the row and to draw the line.
      return source ? QVariant(qs(forkText(*source))) : QVariant();
    }
    case inUseRole:
      return row.inUse;
    case unreadRole:
      return row.unread;
    default:
      return {};
  }
}

}  // namespace quv::app
