// The model's environment for a test: a temporary home with the data folder inside, a manual clock whose
// sleeps wait for the test to move time, the file preferences in the data folder, desktop state the test
// reports into, a recording opener and a worker pool.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/model/runtime/app_env.h"
#include "support/temp_dir.h"

namespace quv::test {

class RecordingOpener final : public app::Opener {
 public:
  bool openUrl(const QUrl& url) override {
    urls.push_back(url.toString().toStdString());
    return true;
  }
  bool openFolder(const std::filesystem::path& folder) override {
    folders.push_back(folder);
    return true;
  }
  std::vector<std::string> urls;
  std::vector<std::filesystem::path> folders;
};

struct TestEnv {
  TempDir home;
  std::shared_ptr<ManualClock> clock;
  app::AppEnv env;
  RecordingOpener* opener = nullptr;  // owned by env

  ManualClock& manualClock() const { return *clock; }
  // Opens the preferences afresh over the same file (as the next start of the app would).
  std::unique_ptr<app::Preferences> reopenPreferences() const;
};

std::unique_ptr<TestEnv> makeTestEnv();

}  // namespace quv::test
