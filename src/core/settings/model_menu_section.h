// ModelMenuSection: the model picker's flat list of catalogue entries sorted into titled sections (the
// account's models, the user's own rows, then each command-line wrapper, then the rest), one row each.
#pragma once

#include <string>
#include <vector>

#include "engine/providers/quv_model.h"

namespace quv {

struct ModelMenuSection {
  struct Row {
    std::string id;  // the catalogue id the picker selects
    std::string name;
    std::string help;
    friend bool operator==(const Row&, const Row&) = default;
  };

  std::string title;
  std::vector<Row> rows;

  // Each model once, in the first section whose test it passes, in the order given; empty sections are
  // left out.
  static std::vector<ModelMenuSection> group(const std::vector<QuvModel>& models);
  // A Claude CLI entry with a label shows it, with its note before its id as help; every other entry
  // shows its id.
  static Row row(const QuvModel& model);

  friend bool operator==(const ModelMenuSection&, const ModelMenuSection&) = default;
};

}  // namespace quv
