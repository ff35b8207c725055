// Narrowing: the @-menu's matcher while the user types, giving exactly what Index::match gives for each
// query. A path's score never rises when a query grows by more letters, so the paths that matched an
// earlier query, grouped by their score then, are all that a longer query can match, and a group's score
// bounds what its paths can score now. Paths are visited best group first, in tie order, and the visit
// stops as soon as no path left could displace a kept hit; usually a few dozen paths a keystroke. A visit
// that goes through every candidate keeps its exact groups as a new step, so typing on narrows further,
// deleting letters goes back to an earlier step, and a query that extends none starts from the whole index.
// One instance per composer, used on one thread; the index itself is shared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/composer/at_file_index.h"

namespace quv::at_files {

class Narrowing final {
 public:
  explicit Narrowing(std::shared_ptr<const Index> index);

  const std::shared_ptr<const Index>& index() const { return index_; }
  // The same as index()->match(query, limit).
  std::vector<std::string> match(std::string_view query, std::ptrdiff_t limit);

  // The lower-cased queries of the steps kept, shortest first (the whole index is "").
  std::vector<std::string> steps() const;

  // The most steps kept besides the whole index.
  static constexpr std::size_t maxSteps = 16;

 private:
  // The paths that match `query` (places in the index's tie order), one list per score of Index::scores,
  // each in tie order.
  struct Step {
    std::string query;
    std::array<std::vector<std::uint32_t>, std::size(Index::scores)> groups;
  };

  const Step& deepestFor(const std::string& lower) const;
  void keep(const Step& from, Step next);

  std::shared_ptr<const Index> index_;
  std::vector<Step> steps_;
  // Room reused from query to query: large blocks freed and taken again cost a page fault per page.
  std::vector<std::pair<std::uint32_t, std::uint8_t>> scored_;
  std::vector<std::uint8_t> groupAt_;
};

}  // namespace quv::at_files
