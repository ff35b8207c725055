// The main of a benchmark of widgets: an offscreen application (unless a platform is chosen) around the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

namespace quv::bench {

inline int runWidgetBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace quv::bench
