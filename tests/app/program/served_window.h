// The program's window signed in at an account whose one model, "m1", the loopback Messages API serves: each
// prompt sent takes the next answer queued on `models`.
#pragma once

#include "messages_server.h"
#include "program_window.h"

namespace quv::test {

struct ServedWindow : ProgramWindow {
  MessagesServer models;

  ServedWindow() : ProgramWindow(true, true) {
    service.setEndpoints({{"anthropic", std::nullopt, models.server.baseURL(), {"m1"}, "account-key"}});
  }
  // Makes the app and shows a new session in the folder "proj" once the account's models are in.
  void show() {
    start();
    ASSERT_TRUE(pumpUntil([&] { return signedIn() && !accountTopic().models().empty(); }, std::chrono::seconds(30)));
    openNewSession("proj");
  }
};

}  // namespace quv::test
