/*
 * Tracks the requests a session has sent that are still open, and words what is known of them.
 * sent and add put requests in, answered and resent take them out, and expire and mark change
 * their state. plan picks the next question for the service, expired or unread, and apply feeds
 * the answer back through mark. open_ holds the requests by id and order_ the same ids by age, so
 * each removal must touch both. Methods ending in Locked, and lookable, need the lock held by
 * their caller.
 */
#include "engine/workgroups/workgroup_sent.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "engine/json/json_members.h"
#include "engine/net/strict_url.h"
#include "engine/workgroups/sent_texts.h"

namespace quv {

namespace {

double secondsBetween(WallTime from, WallTime to) { return std::chrono::duration<double>(to - from).count(); }

}  // namespace

std::string_view WorkgroupSent::stateName(State state) { return state == State::expired ? "expired" : "unread"; }

WorkgroupSent::WorkgroupSent(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

WallTime WorkgroupSent::now() const { return clock_->now(); }

std::string WorkgroupSent::sent(const JSONObject& arguments, std::string_view answer) {
  const JSONValue args(arguments);
  const std::string* kind = json_members::string(args, "kind");
  // A missing kind counts as a request; a reply opens nothing and gets no extra text.
  if (kind && *kind != "request") return {};
  std::string alias;
  if (const JSONValue* to = args.find("to"); to && json_members::stringOrEmpty(*to, "kind") == "workgroup_member") {
    if (const std::string* name = json_members::string(*to, "alias")) alias = *name;
  }
  std::size_t replaced;
  {
    // Sending to a member again replaces the expired requests to it. The lock covers this step
    // alone, because add and sendLine below take it themselves.
    std::lock_guard guard(lock);
    replaced = resentLocked(alias);
  }
  // An answer that is not JSON or has no id adds no request, but the lines about earlier ones are
  // still written.
  if (auto value = JSONValue::parse(answer)) {
    if (const std::string* id = json_members::string(*value, "id")) add(*id, alias, now());
  }
  std::string out;
  const std::string line = sendLine(alias);
  if (!line.empty()) {
    out += "\n";
    out += sent_texts::toMember;
    // Cuts the leading separator by its length in bytes, which is three in UTF-8: a space and a
    // two-byte dot.
    out += line.substr(std::string_view(" \u00b7").size());
  }
  if (replaced > 0) out += "\n" + resentLine(static_cast<std::int64_t>(replaced));
  return out;
}

void WorkgroupSent::add(const std::string& id, const std::string& to, WallTime at) {
  if (id.empty()) return;
  std::lock_guard guard(lock);
  // An id added again keeps its place in order_ but starts over in open_, neither expired nor
  // unread.
  if (!open_.contains(id)) order_.push_back(id);
  open_[id] = Open{to, at, std::nullopt, false, false};
  // Beyond the cap the request added first is forgotten, whatever its state.
  while (order_.size() > cap) {
    open_.erase(order_.front());
    order_.erase(order_.begin());
  }
}

void WorkgroupSent::answered(const std::string& id) {
  std::lock_guard guard(lock);
  if (open_.erase(id) == 0) return;
  std::erase(order_, id);
}

std::optional<std::string> WorkgroupSent::expire(const std::string& id, WallTime at) {
  std::lock_guard guard(lock);
  auto found = open_.find(id);
  // Only the first expiry of an open request returns its member, so a repeated report gives
  // nothing to announce.
  if (found == open_.end() || found->second.expiredAt) return std::nullopt;
  found->second.expiredAt = at;
  found->second.unread = false;
  return found->second.to;
}

std::size_t WorkgroupSent::resent(const std::string& to) {
  std::lock_guard guard(lock);
  return resentLocked(to);
}

std::size_t WorkgroupSent::resentLocked(const std::string& to) {
  std::size_t removed = 0;
  for (auto it = open_.begin(); it != open_.end();) {
    if (it->second.to == to && it->second.expiredAt) {
      it = open_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  // Drops the ids just erased from open_; left in order_, they would take up room under the cap.
  if (removed > 0) std::erase_if(order_, [this](const std::string& id) { return !open_.contains(id); });
  return removed;
}

// n counts all open requests, while expired and unread exclude each other. Three requests, one
// expired, one unread and one neither, give n 3, expired 1, unread 1.
std::map<std::string, WorkgroupSent::Count> WorkgroupSent::byLocked() const {
  std::map<std::string, Count> counts;
  for (const auto& [id, request] : open_) {
    Count& count = counts[request.to];
    ++count.n;
    if (request.expiredAt) {
      ++count.expired;
    } else if (request.unread) {
      ++count.unread;
      if (!count.unreadOldest || *count.unreadOldest > request.at) count.unreadOldest = request.at;
    }
  }
  return counts;
}

std::map<std::string, WorkgroupSent::Count> WorkgroupSent::by() const {
  std::lock_guard guard(lock);
  return byLocked();
}

std::string WorkgroupSent::sendLine(const std::string& to) const {
  const auto counts = by();
  const auto found = counts.find(to);
  if (found == counts.end()) return {};
  const Count& count = found->second;
  const WallTime at = now();
  std::string line;
  if (count.expired > 0) line += sent_texts::sendLineExpired(count.expired);
  if (count.unread > 0) {
    line += sent_texts::sendLineUnread(count.unread, ago(count.unreadOldest ? secondsBetween(*count.unreadOldest, at) : 0));
  }
  return line;
}

WorkgroupSent::Lookable WorkgroupSent::lookable(WallTime cutoff) const {
  Lookable out;
  for (const auto& [id, request] : open_) {
    // Expired requests are settled for this purpose: with nothing else open, plan asks nothing.
    if (request.expiredAt) continue;
    out.open = true;
    if (request.at < cutoff) out.old = true;
  }
  return out;
}

std::optional<WorkgroupSent::Look> WorkgroupSent::plan(double every, std::int64_t ends) const {
  const double window = older(every);
  const WallTime cutoff = now() - durationFromSeconds(window);
  Lookable state;
  bool off, looked;
  std::int64_t endsAt;
  std::optional<State> last;
  {
    std::lock_guard guard(lock);
    state = lookable(cutoff);
  }
  {
    std::lock_guard guard(lock);
    off = off_;
    looked = looked_;
    endsAt = endsAt_;
    last = last_;
  }
  if (off || !state.open) return std::nullopt;
  // The expired list was already read for this same ends value, so only an unread look remains,
  // and only if some request is older than the window.
  if (looked && ends == endsAt) {
    if (state.old) return Look{State::unread, window};
    return std::nullopt;
  }
  // When ends keeps changing, this makes the two looks take turns as long as an old request is
  // open; without it the expired look would win each time.
  if (last == State::expired && state.old) return Look{State::unread, window};
  return Look{State::expired, window};
}

void WorkgroupSent::apply(const Answer& answer) {
  // These statuses mean the service does not offer the list, so off_ stops plan from proposing
  // looks. Other failures change nothing, which leaves the look to be planned again.
  if (answer.status == 404 || answer.status == 405 || answer.status == 501) {
    std::lock_guard guard(lock);
    off_ = true;
    return;
  }
  if (!answer.ok) return;
  {
    std::lock_guard guard(lock);
    last_ = answer.state;
    // Only an expired answer settles an ends value; an unread one must not stop the expired look
    // for it.
    if (answer.state == State::expired) {
      looked_ = true;
      endsAt_ = answer.ends;
    }
  }
  mark(answer.state, answer.ids, answer.full, answer.began, now());
}

void WorkgroupSent::mark(State state, const std::vector<std::string>& ids, bool full, WallTime began, WallTime at) {
  const std::set<std::string, std::less<>> listed(ids.begin(), ids.end());
  std::lock_guard guard(lock);
  for (auto& [id, request] : open_) {
    const bool in = listed.contains(id);
    if (state == State::expired) {
      if (in && !request.expiredAt) {
        request.expiredAt = at;
        request.unread = false;
      } else if (!in && full && request.expiredAt && *request.expiredAt < began) {
        request.expiredAt.reset();
        // Cleared so that a later expiry of this request counts as new again.
        request.told = false;
      }
    } else if (in) {
      // Being expired outranks being unread, even when the unread list names the request.
      request.unread = !request.expiredAt;
    } else if (full) {
      request.unread = false;
    }
  }
}

// Members with neither expired nor unread requests are left out. Building the text also marks
// expired requests as told, which lowers expiredNew; they still appear in later blocks until
// removed or cleared.
std::string WorkgroupSent::block() {
  const WallTime at = now();
  const auto counts = by();  // a map: sorted by alias
  std::string lines;
  for (const auto& [alias, count] : counts) {
    if (count.expired == 0 && count.unread == 0) continue;
    if (!lines.empty()) lines += "\n";
    lines += sent_texts::blockLine(alias.empty() ? sent_texts::wholeGroup : std::string_view(alias), count.n);
    lines += detail(count, at);
  }
  {
    std::lock_guard guard(lock);
    for (auto& [id, request] : open_) {
      if (request.expiredAt && !request.told) request.told = true;
    }
  }
  if (lines.empty()) return {};
  return std::string(sent_texts::blockHead) + "\n" + lines + "\n" + std::string(sent_texts::legend);
}

std::size_t WorkgroupSent::count() const {
  std::lock_guard guard(lock);
  return open_.size();
}

std::int64_t WorkgroupSent::expiredNew() const {
  std::lock_guard guard(lock);
  std::int64_t n = 0;
  for (const auto& [id, request] : open_) {
    if (request.expiredAt && !request.told) ++n;
  }
  return n;
}

bool WorkgroupSent::isOff() const {
  std::lock_guard guard(lock);
  return off_;
}

double WorkgroupSent::older(double every) {
  // std::clamp would hand NaN back unchanged, and the cutoff in plan could not be computed from
  // it.
  if (std::isnan(every)) return olderMin;
  return std::clamp(every, olderMin, olderMax);
}

std::string_view WorkgroupSent::legend() { return sent_texts::legend; }

std::optional<std::string> WorkgroupSent::url(std::string_view presence) {
  auto parts = strict_url::parse(presence);
  if (!parts) return std::nullopt;
  std::string_view path = parts->path;
  // "/api/presence" becomes "/api/messages/sent", and a path without that ending just gets the new
  // part appended. Query and fragment belong to the old address and are dropped.
  if (path.ends_with("/presence")) path.remove_suffix(std::string_view("/presence").size());
  parts->path = std::string(path) + "/messages/sent";
  parts->query.reset();
  parts->fragment.reset();
  return strict_url::render(*parts);
}

std::string WorkgroupSent::expiredNotice(std::string_view to) {
  return sent_texts::expiredNotice(to.empty() ? sent_texts::wholeGroupNotice : to);
}

std::string WorkgroupSent::resentLine(std::int64_t count) { return sent_texts::resentLine(count); }

std::string WorkgroupSent::ago(double seconds) {
  const double whole = std::trunc(seconds / 60);
  // Negative times, as after a clock set back, and NaN also end up here.
  if (std::isnan(whole) || whole < 1) return std::string(sent_texts::underAMinute);
  // The cap keeps the cast within range, even for an infinite time.
  const auto m = static_cast<std::int64_t>(std::min(whole, 1e15));
  if (m < 60) return sent_texts::minutes(m);
  // 3600 seconds are 60 minutes and give 1 hour; 5400 give 1 hour 30 minutes. From 600 minutes on
  // the rest is dropped, so 630 minutes give 10 hours.
  if (m % 60 == 0 || m > 599) return sent_texts::hours(m / 60);
  return sent_texts::hoursMinutes(m / 60, m % 60);
}

std::string WorkgroupSent::detail(const Count& count, WallTime now) {
  std::string out;
  if (count.expired > 0) out += sent_texts::detailExpired(count.expired);
  if (count.unread > 0) {
    out += sent_texts::detailUnread(count.unread,
                                    ago(count.unreadOldest ? secondsBetween(*count.unreadOldest, now) : 0));
  }
  return out;
}

}  // namespace quv
