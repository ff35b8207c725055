// A composer model for the tests: state the test sets, and every operation recorded as one line ("send …",
// "notice …"), in call order. Sends and send-nows answer as the test says; prepareImage refuses the files the
// test lists (with the notice the app model would set).
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/composer/composer_model.h"
#include "core/composer/input_history.h"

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
  std::optional<PreparedImage> prepareImage(const std::string& file) override {
    const std::string name = std::filesystem::path(file).filename().string();
    if (brokenImages.contains(name)) {
      calls.push_back("notice 이미지를 붙이지 못했습니다(" + name + "): broken");
      return std::nullopt;
    }
    PreparedImage image;
    image.mediaType = "image/png";
    image.data = "iVBORw0KGgo=";
    image.width = static_cast<std::int64_t>(++prepared);
    return image;
  }
  bool readDenied(const std::string& path) const override { return denied.contains(path); }
  void addNotice(std::string text) override { calls.push_back("row " + text); }
  void beginTiming(std::string_view label) override { calls.push_back("timing " + std::string(label)); }

  std::size_t prepared = 0;
};

}  // namespace quv::test
