#include "core/composer/at_file_narrowing.h"

#include <algorithm>
#include <numeric>
#include <queue>
#include <utility>

namespace quv::at_files {
namespace {

constexpr std::size_t groupCount = std::size(Index::scores);

std::uint8_t groupOf(int score) {
  std::uint8_t g = 0;
  while (Index::scores[g] != score) ++g;
  return g;
}

// A hit by its place in tie order: a lower place wins a tie of scores.
struct Kept {
  int score;
  std::uint32_t place;
};

// True when a ranks before b.
bool before(const Kept& a, const Kept& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.place < b.place;
}

}  // namespace

Narrowing::Narrowing(std::shared_ptr<const Index> index) : index_(std::move(index)) {
  Step whole;
  whole.groups[0].resize(index_->paths().size());
  std::iota(whole.groups[0].begin(), whole.groups[0].end(), std::uint32_t{0});
  steps_.push_back(std::move(whole));
}

std::vector<std::string> Narrowing::steps() const {
  std::vector<std::string> out;
  for (const Step& step : steps_) out.push_back(step.query);
  return out;
}

const Narrowing::Step& Narrowing::deepestFor(const std::string& lower) const {
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    if (lower.starts_with(step->query)) return *step;
  }
  return steps_.front();
}

std::vector<std::string> Narrowing::match(std::string_view query, std::ptrdiff_t limit) {
  if (limit < 1 || query.empty()) return index_->match(query, limit);
  const auto want = static_cast<std::size_t>(limit);
  const Query q(query);
  const Step& from = deepestFor(q.lower);
  const std::vector<std::uint32_t>& order = index_->tieOrder();

  std::size_t total = 0;
  for (const auto& group : from.groups) total += group.size();
  // Every matching path looked at, with its exact score's group, for a new step when all were looked at.
  std::vector<std::pair<std::uint32_t, std::uint8_t>>& scored = scored_;
  scored.clear();
  std::priority_queue<Kept, std::vector<Kept>, decltype(&before)> kept(&before);
  // Stopped: no path left can displace a kept hit; the rest is still scored when it is less than half.
  bool stopped = false;
  bool complete = true;
  std::size_t looked = 0;
  for (std::size_t g = 0; g < groupCount && complete; ++g) {
    const int bound = Index::scores[g];
    for (const std::uint32_t place : from.groups[g]) {
      if (!stopped && kept.size() == want) {
        const Kept& worst = kept.top();
        // Nothing from here on scores above the bound, and the rest of this group comes later in tie order.
        if (bound < worst.score || (bound == worst.score && place > worst.place)) {
          stopped = true;
          if (looked * 2 <= total) {
            complete = false;
            break;
          }
        }
      }
      ++looked;
      const std::size_t path = order[place];
      if (index_->rejects(path, q)) continue;
      const int score = index_->score(path, q);
      if (score == 0) continue;
      scored.emplace_back(place, groupOf(score));
      if (stopped || index_->hidden(path, q)) continue;
      const Kept hit{score, place};
      if (kept.size() < want) {
        kept.push(hit);
      } else if (before(hit, kept.top())) {
        kept.pop();
        kept.push(hit);
      }
    }
  }
  if (complete) {
    // Every candidate was scored: the exact groups of this query become the next step.
    Step next;
    next.query = q.lower;
    if (scored.size() * 16 < order.size()) {
      std::sort(scored.begin(), scored.end());
      for (const auto& [place, group] : scored) next.groups[group].push_back(place);
    } else {
      std::vector<std::uint8_t>& groupAt = groupAt_;
      groupAt.assign(order.size(), 0);
      for (const auto& [place, group] : scored) groupAt[place] = static_cast<std::uint8_t>(group + 1);
      for (std::uint32_t place = 0; place < groupAt.size(); ++place) {
        if (groupAt[place] != 0) next.groups[groupAt[place] - 1].push_back(place);
      }
    }
    keep(from, std::move(next));
  }
  std::vector<std::string> out(kept.size());
  for (std::size_t i = out.size(); i-- > 0; kept.pop()) out[i] = index_->paths()[order[kept.top().place]];
  return out;
}

void Narrowing::keep(const Step& from, Step next) {
  if (next.query == from.query) return;
  // Steps past `from` extend it but not this query: this query's step takes their place.
  const auto at = steps_.begin() + (&from - steps_.data()) + 1;
  steps_.erase(at, steps_.end());
  steps_.push_back(std::move(next));
  if (steps_.size() > maxSteps + 1) steps_.erase(steps_.begin() + 1);
}

}  // namespace quv::at_files
