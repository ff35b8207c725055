// The workflow family's one fake of GitLab and glab. Tests put binFolder() first on PATH: its "glab" is the
// fake glab program, which forwards every call (arguments, environment, folder, standard input) over loopback
// to this object and prints what it answers. FakeGitLab plays glab (the "api" and "auth status" forms, host
// choice, placeholders, glab's error texts, the git protocol of "config get") and answers REST requests from a route table in GitLab's wire
// format; it records every call and every request. Later fakes fill the route table with a GitLab of their own.
//
//   FakeGitLab gitlab;
//   gitlab.login("gitlab.example.com", "alice");
//   gitlab.route("GET", "projects/{id}", [](const RestRequest&) { return RestResponse::json(200, R"({"id":7})"); });
//   auto run = gitlab::execRunner(gitlab.environment(), [] { return std::string(); });
//   run({"api", "projects/:id"}, std::nullopt, repo, {});
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_server.h"
#include "support/temp_dir.h"

namespace quv::test {

// One run of the fake glab.
struct GlabCall {
  std::vector<std::string> args;
  std::map<std::string, std::string> environment;
  std::filesystem::path directory;
  std::optional<std::string> input;  // nothing: the null device, or the input has not ended yet
  pid_t pid = 0;                     // the fake glab's, also its process group's
};

// How the fake glab behaves around its answer.
struct GlabBehaviour {
  std::chrono::milliseconds delay{0};  // before it prints the answer
  std::size_t floodMiB = 0;            // written to both outputs at once before it reads its input
  bool ignoreTerm = false;             // SIGTERM ignored from the start
  bool grandchild = false;             // leaves a child holding both outputs open until the fake stops
  bool hang = false;                   // after printing, never exits on its own
};

// What glab prints and its exit status.
struct GlabOutput {
  std::string out;
  std::string err;
  int status = 0;
};

// A REST request as GitLab receives it from "glab api".
struct RestRequest {
  std::string host;
  std::string method;
  std::string path;   // below the API root, placeholders expanded, still percent-encoded: "projects/g%2Fp"
  std::string query;  // after the "?", empty when none
  std::string body;   // the input of "--input -"
  std::vector<std::string> params;  // the segments the route's "{…}" matched, in order
};

struct RestResponse {
  int status = 200;
  std::string body;
  static RestResponse json(int status, std::string body) { return {status, std::move(body)}; }
  // GitLab's error body: {"message":"404 Project Not Found"}.
  static RestResponse message(int status, std::string_view message);
};

using Route = std::function<RestResponse(const RestRequest&)>;

class FakeGitLab {
 public:
  FakeGitLab();
  ~FakeGitLab();
  FakeGitLab(const FakeGitLab&) = delete;
  FakeGitLab& operator=(const FakeGitLab&) = delete;

  // The folder whose "glab" is the fake glab.
  const std::filesystem::path& binFolder() const { return binFolder_; }
  // A base environment for a runner: PATH binFolder, /usr/bin and /bin; HOME a folder of its own; the
  // variable naming the port.
  std::map<std::string, std::string> environment() const;

  // REST routes, tried in the order added. A pattern is a path below the API root whose "{name}" segments
  // match any one segment; the method must be equal. No match gives GitLab's 404 {"error":"404 Not Found"}.
  void route(std::string method, std::string pattern, Route answer);
  // Takes every route away and waits until no route is answering, so what the routes hold may go: later
  // requests get the 404.
  void dropRoutes();

  // glab's logins, in the order "auth status" lists them.
  void login(std::string host, std::string user);
  void logout(const std::string& host);
  // The user logged in on the host, nothing when none is.
  std::optional<std::string> userOn(const std::string& host) const;
  // What "config get git_protocol --host HOST" prints for the host: "https" until set.
  void setGitProtocol(std::string host, std::string protocol);
  // An older glab that has no "--all" for "auth status".
  void setOldGlab(bool old);
  // glab cannot expand placeholders such as ":id" (as when it cannot tell the project from the remotes).
  void setPlaceholdersFail(bool fail);
  // Lines glab prints on its standard error before anything else ("WARNING: …").
  void setWarnings(std::vector<std::string> lines);
  // A host whose name does not resolve (or, with false, resolves again).
  void setUnreachable(std::string host, bool unreachable = true);
  // The behaviour of every later call.
  void setBehaviour(GlabBehaviour behaviour);
  // The next call prints this, whatever it asks.
  void answerNext(GlabOutput output);

  std::vector<GlabCall> calls() const;
  // Waits until `count` calls have taken their behaviour in (a SIGTERM is ignored from then on) and asked
  // for their answer.
  bool waitForCalls(std::size_t count, std::chrono::milliseconds wait = std::chrono::seconds(10)) const;
  std::vector<RestRequest> requests() const;

 private:
  struct RouteEntry {
    std::string method;
    std::vector<std::string> segments;
    Route answer;
  };
  Response serve(const RecordedRequest& request);
  GlabOutput play(const GlabCall& call);
  GlabOutput api(const GlabCall& call, std::vector<std::string> args);
  GlabOutput authStatus(const GlabCall& call, const std::vector<std::string>& args);
  GlabOutput configGet(const std::vector<std::string>& args);
  RestResponse answer(RestRequest& request);
  std::string hostOf(const GlabCall& call, const std::optional<std::string>& flag) const;
  GlabOutput failed(std::string text) const;

  TempDir dir_;
  std::filesystem::path binFolder_;
  mutable std::mutex lock;
  std::vector<GlabCall> calls_;
  std::size_t answering_ = 0;  // calls that reached their run request
  std::vector<RestRequest> requests_;
  std::vector<RouteEntry> routes_;
  std::size_t routing_ = 0;  // route answers under way
  std::condition_variable routed_;
  std::vector<std::pair<std::string, std::string>> logins_;
  std::set<std::string> unreachable_;
  std::map<std::string, std::string> protocols_;
  std::vector<std::string> warnings_;
  GlabBehaviour behaviour_;
  std::deque<GlabOutput> scripted_;
  bool oldGlab_ = false;
  bool placeholdersFail_ = false;
  HTTPServer server_;  // last: it stops (and with it every held call) before the rest goes
};

}  // namespace quv::test
