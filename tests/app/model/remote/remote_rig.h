// A model with the real paired-device topic over the fake remote host (tests/support/fake_remote_host.py)
// in the temporary home, remote control switched on in the user's settings, one open and shown session
// "p" signed in with one model. The frames the app sends are collected from the host's reports; device
// commands go to the host, which hands them to the app. The remote guard a device turns on lasts for the
// process: each rig starts with it off, as a new process would.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../send_rig.h"
#include "app/model/remote/remote_model.h"
#include "engine/policy/permissions/remote_guard_flag.h"
#include "support/fake_remote_host.h"

namespace quv::test {

struct RemoteRig {
  // Declared first: it outlives the model and its link.
  std::unique_ptr<FakeRemoteHost> host;
  app::RemoteModel* remote = nullptr;
  std::deque<JSONValue> frames;
  std::unique_ptr<SendRig> rig;

  // `settings` is the user's settings file; `fedEngine` as SendRig's.
  // `managed`, when given, is the administrator's settings file; `more` puts further real topics in place.
  explicit RemoteRig(bool fedEngine = true, std::string settings = R"({"remote": {"enabled": true}})",
                     std::optional<std::string> managed = std::nullopt,
                     std::function<void(app::AppModel&, app::ModelTopics&)> more = {}) {
    RemoteGuardFlag::process().resetForNextModel();
    rig = std::make_unique<SendRig>(fedEngine, [this, settings, managed, more](app::AppModel& m,
                                                                              app::ModelTopics& topics) {
      const app::AppEnv& env = m.env();
      std::filesystem::create_directories(env.paths.dataRoot);
      std::ofstream(env.paths.dataRoot / "settings.json", std::ios::trunc) << settings;
      if (managed) {
        std::filesystem::create_directories(env.paths.managedSettings.parent_path());
        std::ofstream(env.paths.managedSettings, std::ios::trunc) << *managed;
      }
      host = std::make_unique<FakeRemoteHost>((std::filesystem::path(env.home) / ".quv" / "remote").string(), "token",
                                              "/provider",
                                              std::vector<std::string>{"--no-echo", "--data-limit", "1000000"});
      auto made = std::make_unique<app::RemoteModel>(m);
      remote = made.get();
      topics.remote = std::move(made);
      if (more) more(m, topics);
    });
  }
  ModelFixture& fixture() { return rig->f; }
  app::AppModel& model() { return rig->model(); }
  const std::string& id() const { return rig->id; }

  // The next frame the app sent of that type (and session), turning the event loop while it waits.
  std::optional<JSONValue> frame(const std::string& type, const std::string& sid = {}) {
    std::optional<JSONValue> got;
    pumpUntil([&] {
      while (auto report = host->next("text", std::chrono::milliseconds(5))) {
        if (const JSONValue* data = report->find("data"); data && data->asString()) {
          if (auto parsed = JSONValue::parse(*data->asString())) frames.push_back(std::move(*parsed));
        }
      }
      for (auto it = frames.begin(); it != frames.end(); ++it) {
        const JSONValue* t = it->find("type");
        const JSONValue* s = it->find("sid");
        if (!t || *t->asString() != type) continue;
        if (!sid.empty() && (!s || *s->asString() != sid)) continue;
        got = *it;
        frames.erase(it);
        return true;
      }
      return false;
    });
    return got;
  }
  // The next screen line's text for the session.
  std::optional<std::string> line(const std::string& sid) {
    for (;;) {
      auto event = frame("event", sid);
      if (!event) return std::nullopt;
      const JSONValue* body = event->find("body");
      const JSONValue* type = body ? body->find("type") : nullptr;
      if (type && type->asString() && (*type->asString() == "notice" || *type->asString() == "output")) {
        return *body->find("text")->asString();
      }
    }
  }
  // The next "event" frame of the session whose body holds `needle`; events before it are passed over.
  std::optional<JSONValue> eventWith(const std::string& sid, const std::string& needle) {
    for (;;) {
      auto event = frame("event", sid);
      if (!event || event->find("body")->jsonString().find(needle) != std::string::npos) return event;
    }
  }
  // Drops what the app sent so far.
  void forget() {
    pumpUntil([&] {
      while (host->next("text", std::chrono::milliseconds(20))) {
      }
      return true;
    });
    frames.clear();
  }
  // A command frame from the device.
  void command(const std::string& type, const std::string& sid, JSONValue body) {
    JSONObject frameObject{{"v", JSONValue(1)},
                           {"type", JSONValue(type)},
                           {"sid", JSONValue(sid)},
                           {"body", std::move(body)}};
    host->command(JSONValue(JSONObject{{"cmd", JSONValue("send")}, {"text", JSONValue(JSONValue(frameObject).jsonString())}}));
  }
  void type(const std::string& sid, const std::string& text) {
    command("prompt.submit", sid, JSONValue(JSONObject{{"text", JSONValue(text)}}));
  }
  // Waits until the link is connected with the session registered.
  bool registered(const std::string& sid) { return frame("register", sid).has_value(); }
};

}  // namespace quv::test
