// The named states the screenshot program can open: each builds its window over the fake engine and a model
// environment in a temporary home, in the appearance asked. Later views add their states to the table in
// scenarios.cpp.
#pragma once

#include <QtCore/QSize>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/view_env.h"
#include "support/app/fake_engine.h"
#include "support/app/test_env.h"

namespace quv::scenarios {

struct Context {
  app::ViewEnv& view;
  test::TestEnv& model;
  test::FakeEngine& engine;
};

struct Scenario {
  std::string name;
  std::string about;
  QSize size;
  std::function<std::unique_ptr<QWidget>(Context&)> open;
  // Opened in the other appearance and shown, then turned to the one shot by the desktop's portal.
  bool turned = false;
};

const std::vector<Scenario>& all();

}  // namespace quv::scenarios
