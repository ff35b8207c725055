// A composer model for the tests: state the test sets, and every operation recorded as one line ("send …",
// "notice …"), in call order. Sends and send-nows answer as the test says; prepareImage refuses the files the
// test lists (with the notice the app model would set) and holds those the test gates until it opens them.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/composer/composer_model.h"
#include "core/composer/input_history.h"
#include "engine/tools/image_prep.h"
#include "recording_slash_model.h"

namespace quv::test {

class RecordingComposerModel final : public app::ComposerModel {
 public:
  std::vector<std::string> queuedTexts;
  int held = 0;
  std::optional<std::string> folder = "/tmp";
  bool compacting = false;
  std::optional<std::string> suggested;
  bool account = true;
  bool models = true;
  bool running = false;
  bool opening = false;
  bool sendAccepted = true;
  bool sendNowAccepted = true;
  std::set<std::string> brokenImages;  // file names prepareImage refuses
  std::set<std::string> denied;        // absolute paths the read rules deny
  InputHistory history;                // in memory
  std::vector<std::string> calls;
  // The images of each accepted or refused send, by their width.
  std::vector<std::vector<std::int64_t>> sentImages;
  std::vector<std::vector<std::string>> sentBlocks;

  std::vector<std::string> queued() const override { return queuedTexts; }
  int heldCount() const override { return held; }
  std::optional<std::string> selectedFolder() const override { return folder; }
  bool isCompacting() const override { return compacting; }
  std::optional<std::string> suggestion() const override { return suggested; }
  bool signedIn() const override { return account; }
  bool hasModels() const override { return models; }
  bool isRunning() const override { return running; }
  bool isOpening() const override { return opening; }
  bool canSend() const override { return folder.has_value() && !running && !opening; }
  InputHistory& inputHistory() override { return history; }

  void setNotice(std::string text) override { calls.push_back("notice " + text); }
  void clearSuggestion() override {
    suggested.reset();
    calls.push_back("clearSuggestion");
  }
  void warmWrapper() override { calls.push_back("warmWrapper"); }
  void preconnect() override { calls.push_back("preconnect"); }
  bool send(std::string text, std::vector<PreparedImage> images, std::vector<std::string> blocks) override {
    calls.push_back("send " + text);
    std::vector<std::int64_t> widths;
    for (const auto& image : images) widths.push_back(image.width);
    sentImages.push_back(widths);
    sentBlocks.push_back(std::move(blocks));
    return sendAccepted;
  }
  bool sendNow(std::string draft) override {
    calls.push_back("sendNow " + draft);
    return sendNowAccepted;
  }
  void enqueue(std::string text) override { calls.push_back("enqueue " + text); }
  std::optional<std::string> recallQueue() override {
    calls.push_back("recallQueue");
    if (queuedTexts.empty()) return std::nullopt;
    std::string joined;
    for (const auto& text : queuedTexts) joined += (joined.empty() ? "" : "\n") + text;
    queuedTexts.clear();
    return joined;
  }
  void runShell(std::string command) override { calls.push_back("runShell " + command); }
  void stop() override { calls.push_back("stop"); }
  QCoro::Task<std::optional<PreparedImage>> prepareImage(std::string file) override {
    const std::string name = std::filesystem::path(file).filename().string();
    if (auto gate = gated.find(name); gate != gated.end()) co_await *gate->second;
    if (brokenImages.contains(name)) {
      calls.push_back("notice 이미지를 붙이지 못했습니다(" + name + "): broken");
      co_return std::nullopt;
    }
    co_return image();
  }
  // Pasted bytes are really prepared, as the app model would on its worker.
  QCoro::Task<std::optional<PreparedImage>> preparePasted(std::string bytes, std::string name) override {
    auto made = image_prep::prepare(bytes);
    if (!made) {
      calls.push_back("notice " + ImageAttachments::failed(name, made.error().message));
      co_return std::nullopt;
    }
    co_return std::move(*made);
  }
  bool readDenied(const std::string& path) const override { return denied.contains(path); }
  void addNotice(std::string text) override { calls.push_back("row " + text); }
  void beginTiming(std::string_view label) override { calls.push_back("timing " + std::string(label)); }

  std::size_t prepared = 0;
  // File names whose preparation waits until the test opens their gate.
  std::map<std::string, Gate*> gated;

 private:
  PreparedImage image() {
    PreparedImage made;
    made.mediaType = "image/png";
    made.data = "iVBORw0KGgo=";
    made.width = static_cast<std::int64_t>(++prepared);
    return made;
  }
};

}  // namespace quv::test
