// Terminal and browser panes for model tests: the test sets how many shells of a session run, and every call
// the model makes is kept in order ("closeAll(<id>)", "remove(<id>)", …).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QtCore/QObject>

#include "app/model/runtime/agent_waits.h"
#include "app/model/runtime/panes.h"

namespace quv::test {

class FakeTerminalPanes final : public app::TerminalPanes, public app::AgentWaits {
 public:
  int runningShellCount(std::string_view session) const override {
    const auto found = running.find(std::string(session));
    return found == running.end() ? 0 : found->second;
  }
  void closeAll(std::string_view session) override {
    calls.push_back("closeAll(" + std::string(session) + ")");
    running.erase(std::string(session));
  }
  void terminateAll() override { calls.push_back("terminateAll"); }
  // The runner set by the test; nothing: the model's tools fall back to the engine's pipe runner.
  std::shared_ptr<CommandRunner> commandRunner(std::string_view, std::vector<std::string>) override { return runner; }
  void setAgentOutput(std::string_view session, std::function<void(const std::string&)> output) override {
    outputs[std::string(session)] = std::move(output);
  }
  void showAgent(std::string_view session) override { calls.push_back("showAgent(" + std::string(session) + ")"); }
  std::vector<std::string> runningLines(std::string_view session, std::string_view command) const override {
    reads.push_back(std::string(session) + " " + std::string(command));
    const auto found = live.find(std::string(session));
    if (found == live.end() || found->second.first != command) return {};
    return found->second.second;
  }
  bool agentWaiting(std::string_view session) const override { return waiting.contains(std::string(session)); }
  void watchAgents(QObject* receiver, std::function<void()> changed) override {
    QObject::connect(&agents, &QObject::objectNameChanged, receiver, std::move(changed));
  }
  // Marks the session's agent command waiting for input (or not) and tells the watchers.
  void setWaiting(const std::string& session, bool on) {
    if (on) waiting.insert(session); else waiting.erase(session);
    agents.setObjectName(QString::number(++agentChanges));
  }

  std::map<std::string, int> running;
  std::shared_ptr<CommandRunner> runner;
  std::map<std::string, std::function<void(const std::string&)>> outputs;
  std::vector<std::string> calls;
  // By session: the command running in its agent terminal and its newest lines; every read, in order.
  std::map<std::string, std::pair<std::string, std::vector<std::string>>> live;
  mutable std::vector<std::string> reads;
  std::set<std::string> waiting;
  QObject agents;  // its name changes with every change of an agent terminal
  int agentChanges = 0;
};

class FakeBrowserPages final : public app::BrowserPages {
 public:
  struct Page final : app::BrowserPage {
    std::optional<std::string> showing() const override { return url; }
    void load(const std::string& address) override {
      if (onLoad) onLoad(address);
      url = address;
      loads.push_back(address);
    }
    void reload() override { ++reloads; }
    std::optional<std::string> url;
    std::string folder;
    std::vector<std::string> loads;
    int reloads = 0;
    std::function<void(const std::string& address)> onLoad;
  };
  app::BrowserPage& page(std::string_view session, const std::string& folder) override {
    const auto [page, made] = pages.try_emplace(std::string(session));
    if (made) {
      page->second.folder = folder;
      page->second.onLoad = onLoad;
    }
    return page->second;
  }
  // Given to every page made from now on; called before the page takes the address.
  std::function<void(const std::string& address)> onLoad;
  std::optional<std::string> showing(std::string_view session) const override {
    const auto found = pages.find(std::string(session));
    return found == pages.end() ? std::nullopt : found->second.url;
  }
  void reload(std::string_view session) override {
    if (const auto found = pages.find(std::string(session)); found != pages.end()) ++found->second.reloads;
  }
  void remove(std::string_view session) override {
    calls.push_back("remove(" + std::string(session) + ")");
    pages.erase(std::string(session));
  }

  std::map<std::string, Page> pages;
  std::vector<std::string> calls;
};

}  // namespace quv::test
