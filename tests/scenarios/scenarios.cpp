#include "scenario.h"

#include "demo_window.h"

namespace quv::scenarios {

const std::vector<Scenario>& all() {
  static const std::vector<Scenario> table{
      {"demo", "the text styles in Korean and English, every icon and the named colours", QSize(1560, 860),
       [](Context& context) -> std::unique_ptr<QWidget> { return std::make_unique<DemoWindow>(context.view); }},
  };
  return table;
}

}  // namespace quv::scenarios
