// AppModelComposer: the composer's model over the app's AppModel. Sending, send-now, the prompt queue and
// taking it back, stopping, "!" lines, image preparation, the read rules, the pre-connection and transcript
// notices go to the app model unless `operations` replaces them.
#pragma once

#include <functional>

#include "app/composer/composer_model.h"

namespace quv::app {

class AppModel;

class AppModelComposer final : public ComposerModel {
 public:
  // Each member may be left empty, and an empty one means the app model does that action. They are
  // tested one by one at each call, so setting only send leaves sendNow and enqueue with the
  // model.
  struct Operations {
    std::function<bool(std::string, std::vector<PreparedImage>, std::vector<std::string>)> send;
    std::function<bool(std::string)> sendNow;
    std::function<void(std::string)> enqueue;
    std::function<std::optional<std::string>()> recallQueue;
    std::function<void(std::string)> runShell;
    std::function<void()> stop;
    // The task it returns is handed to the caller as it is, not awaited here.
    std::function<QCoro::Task<std::optional<PreparedImage>>(std::string)> prepareImage;
    std::function<bool(const std::string&)> readDenied;
    std::function<void()> preconnect;
    // Takes over the whole action, including the choice of which transcript gets the notice.
    std::function<void(std::string)> addNotice;
  };

  // With the default argument every action goes to the model.
  explicit AppModelComposer(AppModel& model, Operations operations = {});

  std::vector<std::string> queued() const override;
  int heldCount() const override;
  std::optional<std::string> selectedFolder() const override;
  bool isCompacting() const override;
  std::optional<std::string> suggestion() const override;
  bool signedIn() const override;
  bool hasModels() const override;
  bool isRunning() const override;
  bool isOpening() const override;
  bool canSend() const override;
  InputHistory& inputHistory() override;

  void setNotice(std::string text) override;
  void clearSuggestion() override;
  void warmWrapper() override;
  void preconnect() override;
  bool send(std::string text, std::vector<PreparedImage> images, std::vector<std::string> blocks) override;
  bool sendNow(std::string draft) override;
  void enqueue(std::string text) override;
  std::optional<std::string> recallQueue() override;
  void runShell(std::string command) override;
  void stop() override;
  QCoro::Task<std::optional<PreparedImage>> prepareImage(std::string file) override;
  // Has no counterpart in Operations, unlike prepareImage.
  QCoro::Task<std::optional<PreparedImage>> preparePasted(std::string bytes, std::string name) override;
  bool readDenied(const std::string& path) const override;
  void addNotice(std::string text) override;
  void beginTiming(std::string_view label) override;

 private:
  // Held by reference and not owned, so the model must outlive this object.
  AppModel& model_;
  // Set once in the constructor; no method here changes it later.
  Operations operations_;
};

}  // namespace quv::app
