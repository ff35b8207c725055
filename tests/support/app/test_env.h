// The model's environment for a test: a temporary home with the data folder inside, a manual clock whose
// sleeps wait for the test to move time, the file preferences in the data folder, desktop state the test
// reports into, a recording opener and a worker pool; the home folder and an empty environment, no information
// dictionary, private-file secrets in the data folder, a recording system log and a timing log that is on and
// keeps its lines.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/model/runtime/app_env.h"
#include "support/recording_log.h"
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
  TestEnv();
  ~TestEnv();
  TempDir home;
  std::shared_ptr<ManualClock> clock;
  app::AppEnv env;
  RecordingOpener* opener = nullptr;  // owned by env
  std::shared_ptr<RecordingLog> log;   // the system log
  // The lines the timing log wrote (it is on), from any thread.
  std::vector<std::string> timingLines() const;
  // Called with each timing line as it is written, before it is kept.
  std::function<void(const std::string&)> onTiming;

  ManualClock& manualClock() const { return *clock; }
  // Opens the preferences afresh over the same file (as the next start of the app would).
  std::unique_ptr<app::Preferences> reopenPreferences() const;

 private:
  struct TimingLines;
  std::shared_ptr<TimingLines> timing_;
  friend std::unique_ptr<TestEnv> makeTestEnv();
};

std::unique_ptr<TestEnv> makeTestEnv();

}  // namespace quv::test
