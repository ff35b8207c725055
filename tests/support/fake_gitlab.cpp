/*
 * Plays glab and GitLab behind a loopback HTTP server for tests. A glab run reaches serve() twice:
 * a start request records the call and returns its index and behaviours, then a run request adds
 * the standard input and gets the output from play(). For "api" commands, play() leads to api(),
 * which resolves host and placeholders, and then to answer(), which looks for a matching route and
 * runs it. Settings, logins, routes and recordings sit behind one non-recursive mutex, so methods
 * hold it in short scopes and release it before calling another method that locks.
 */
#include "support/fake_gitlab.h"

#include <unistd.h>

#include <cctype>

#include "engine/json/json_value.h"
#include "support/fake_glab_texts.h"
#include "support/fake_glab_wire.h"
#include "support/file_wait.h"
#include "support/git_answer.h"

namespace quv::test {

namespace wire = glab_wire;

namespace {

// Empty pieces are kept, so "a//b" gives "a", "" and "b", and an empty path gives one empty
// segment. Route matching compares segment counts, so this decides which paths can match.
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> pieces;
  while (true) {
    const std::size_t slash = path.find('/');
    pieces.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return pieces;
    path.remove_prefix(slash + 1);
  }
}

struct Remote {
  std::string host;
  std::string path;  // "group/sub/project"
};

// The host and project of a remote URL, as glab reads them (https, ssh:// and the scp form).
Remote remoteOf(std::string_view url) {
  Remote remote;
  std::string_view path;
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    std::string_view rest = url.substr(scheme + 3);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // The user part goes before the port is cut, since "user:password@host" has a colon of its
    // own.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // An ssh port belongs to the ssh service, so it is dropped; an https port stays part of the
    // host name.
    if (url.starts_with("ssh://")) authority = authority.substr(0, authority.find(':'));
    remote.host = authority;
    path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  } else if (const std::size_t colon = url.find(':'); colon != std::string_view::npos) {
    std::string_view host = url.substr(0, colon);
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    remote.host = host;
    path = url.substr(colon + 1);
  }
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  // Runs after the slashes are trimmed, so that "g/p.git/" also loses its suffix.
  if (path.ends_with(".git")) path.remove_suffix(4);
  remote.path = path;
  return remote;
}

std::optional<Remote> originOf(const std::filesystem::path& folder) {
  const auto url = gitAnswer(folder, "remote get-url origin");
  if (!url) return std::nullopt;
  return remoteOf(*url);
}

std::string percentEncoded(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are read as unsigned: a negative char would be invalid for isalnum and would index
  // outside the hex table. Example: '/' is 0x2F, so its high half gives '2' and its low half 'F',
  // and "g/p" becomes "g%2Fp".
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool isWordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text a placeholder name stands for; nothing for a word glab does not expand.
using Expansions = std::map<std::string, std::string, std::less<>>;

// Replaces every ":name" of `expansions` that is not followed by a word character.
std::string expanded(std::string_view path, const Expansions& expansions, bool& any) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    bool replaced = false;
    if (path[i] == ':') {
      for (const auto& [name, value] : expansions) {
        const std::size_t end = i + 1 + name.size();
        // The check on the following byte keeps "user" from matching the start of ":username".
        // When the name matches, `end` is at most path.size(), so path[end] is read within bounds.
        if (path.substr(i + 1, name.size()) == name && (end == path.size() || !isWordByte(path[end]))) {
          out += value;
          // Stops on the last byte of the name, because the loop's ++i then moves past it.
          i = end - 1;
          replaced = any = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(path[i]);
  }
  return out;
}

bool holdsPlaceholder(std::string_view path) {
  // Only the names count here, the expanded text is thrown away. The list must hold the same names
  // as the expansions in api(): a name missing here would leave a path that has just that
  // placeholder unexpanded.
  static const Expansions names = {{"branch", ""}, {"fullpath", ""}, {"group", ""}, {"id", ""},
                                   {"namespace", ""}, {"repo", ""}, {"user", ""}, {"username", ""}};
  bool any = false;
  expanded(path, names, any);
  return any;
}

// "Content-Type: application/json", the name in any case, spaces around the value, parameters after it.
bool isJSONContentType(std::string_view header) {
  const std::size_t colon = header.find(':');
  if (colon == std::string_view::npos) return false;
  std::string name(header.substr(0, colon));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view value = header.substr(colon + 1);
  while (value.starts_with(' ')) value.remove_prefix(1);
  // Parameters are cut before trailing spaces are trimmed, so "application/json ; charset=utf-8"
  // is accepted too. Without a ';' find gives npos and the whole value stays.
  value = value.substr(0, value.find(';'));
  while (value.ends_with(' ')) value.remove_suffix(1);
  return name == "content-type" && value == "application/json";
}

std::string messageOf(const RestResponse& response) {
  if (auto value = JSONValue::parse(response.body)) {
    // "message" wins when both members are present. A member that is not a string, such as an
    // object of field errors, is given as its JSON text; a body with neither member falls back to
    // the status number.
    for (const char* key : {"message", "error"}) {
      if (const JSONValue* member = value->find(key)) {
        if (const std::string* text = member->asString()) return *text;
        return member->jsonString();
      }
    }
  }
  return std::to_string(response.status);
}

}  // namespace

RestResponse RestResponse::message(int status, std::string_view message) {
  std::string body = R"({"message":)";
  appendJSONString(body, message);
  body += "}";
  return {status, std::move(body)};
}

FakeGitLab::FakeGitLab() : binFolder_(dir_.path() / "bin") {
  std::filesystem::create_directories(binFolder_);
  std::filesystem::create_directories(dir_.path() / "home");
  std::filesystem::create_symlink(QUV_FAKE_GLAB_PATH, binFolder_ / "glab");
  // Set once the folders and the link exist. The handler captures this object's address, which is
  // why the class cannot be copied.
  server_.setHandler([this](const RecordedRequest& request) { return serve(request); });
}

// The handler uses the members, so serving has to end before they are destroyed.
FakeGitLab::~FakeGitLab() { server_.stop(); }

std::map<std::string, std::string> FakeGitLab::environment() const {
  return {{"PATH", binFolder_.string() + ":/usr/bin:/bin"},
          {"HOME", (dir_.path() / "home").string()},
          {std::string(wire::portVariable), std::to_string(server_.port())}};
}

void FakeGitLab::route(std::string method, std::string pattern, Route answer) {
  std::lock_guard guard(lock);
  // The pattern is split without trimming, so it must not begin with a slash: api() strips leading
  // slashes from the endpoint, and "/projects" would become two segments against the request's
  // one.
  routes_.push_back({std::move(method), segments(pattern), std::move(answer)});
}

void FakeGitLab::login(std::string host, std::string user) {
  std::lock_guard guard(lock);
  logins_.emplace_back(std::move(host), std::move(user));
}

void FakeGitLab::logout(const std::string& host) {
  std::lock_guard guard(lock);
  std::erase_if(logins_, [&](const auto& login) { return login.first == host; });
}

std::optional<std::string> FakeGitLab::userOn(const std::string& host) const {
  std::lock_guard guard(lock);
  // Logins are not made unique per host; when a host was added twice, the later user wins here,
  // while logout() removes both.
  std::optional<std::string> user;
  for (const auto& [loginHost, name] : logins_) {
    if (loginHost == host) user = name;
  }
  return user;
}

void FakeGitLab::setGitProtocol(std::string host, std::string protocol) {
  std::lock_guard guard(lock);
  protocols_.insert_or_assign(std::move(host), std::move(protocol));
}

GlabOutput FakeGitLab::configGet(const std::vector<std::string>& args) {
  std::optional<std::string> key;
  std::string host;
  // Starts after "config" and "get". The first plain word is the key and later ones are ignored.
  for (std::size_t i = 2; i < args.size(); ++i) {
    if ((args[i] == "--host" || args[i] == "-h") && i + 1 < args.size()) {
      host = args[++i];
    } else if (args[i].starts_with("-")) {
      return failed(glab_texts::unknownFlag(args[i]));
    } else if (!key) {
      key = args[i];
    }
  }
  // An absent key also compares unequal, so both a missing and an unknown key print an empty line
  // with status 0.
  if (key != "git_protocol") return GlabOutput{"\n", "", 0};
  std::lock_guard guard(lock);
  const auto set = protocols_.find(host);
  return GlabOutput{(set == protocols_.end() ? std::string("https") : set->second) + "\n", "", 0};
}

void FakeGitLab::setOldGlab(bool old) {
  std::lock_guard guard(lock);
  oldGlab_ = old;
}

void FakeGitLab::setPlaceholdersFail(bool fail) {
  std::lock_guard guard(lock);
  placeholdersFail_ = fail;
}

void FakeGitLab::setWarnings(std::vector<std::string> lines) {
  std::lock_guard guard(lock);
  warnings_ = std::move(lines);
}

void FakeGitLab::setUnreachable(std::string host, bool unreachable) {
  std::lock_guard guard(lock);
  if (unreachable) {
    unreachable_.insert(std::move(host));
  } else {
    unreachable_.erase(host);
  }
}

void FakeGitLab::setBehaviour(GlabBehaviour behaviour) {
  std::lock_guard guard(lock);
  behaviour_ = behaviour;
}

void FakeGitLab::answerNext(GlabOutput output) {
  std::lock_guard guard(lock);
  // Outputs queue up and are used first in, first out, one for each run that reaches play().
  scripted_.push_back(std::move(output));
}

std::vector<GlabCall> FakeGitLab::calls() const {
  std::lock_guard guard(lock);
  return calls_;
}

bool FakeGitLab::waitForCalls(std::size_t count, std::chrono::milliseconds wait) const {
  // The lock is taken afresh for each check and not held across the wait, since serve() needs it
  // to raise the count.
  return waitFor(wait, [&] {
    std::lock_guard guard(lock);
    return answering_ >= count;
  });
}

std::vector<RestRequest> FakeGitLab::requests() const {
  std::lock_guard guard(lock);
  return requests_;
}

Response FakeGitLab::serve(const RecordedRequest& request) {
  // Handled before the body is parsed, so a hold request needs no records.
  if (request.target == wire::holdPath) return Response{200, {}, {Stall{"never released"}}, Framing::close};
  const auto records = wire::parse(request.body);
  if (!records) return Response::text(400, "not a list of records");
  std::string answer;
  if (request.target == wire::startPath) {
    GlabCall call;
    for (const auto& [name, value] : *records) {
      if (name == "arg") call.args.push_back(value);
      if (name == "env") {
        // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c".
        const std::size_t eq = value.find('=');
        if (eq != std::string::npos) call.environment.emplace(value.substr(0, eq), value.substr(eq + 1));
      }
      if (name == "cwd") call.directory = value;
      if (name == "pid") call.pid = static_cast<pid_t>(std::stol(value));
    }
    std::lock_guard guard(lock);
    calls_.push_back(std::move(call));
    // The index names this call in the later run request: the first call gets 0. It stays valid
    // because calls are only appended.
    wire::add(answer, "call", std::to_string(calls_.size() - 1));
    // Behaviours left at their defaults send no record.
    if (behaviour_.delay.count() > 0) wire::add(answer, "delay", std::to_string(behaviour_.delay.count()));
    if (behaviour_.floodMiB > 0) wire::add(answer, "flood", std::to_string(behaviour_.floodMiB));
    if (behaviour_.ignoreTerm) wire::add(answer, "ignoreTerm", "");
    if (behaviour_.grandchild) wire::add(answer, "grandchild", "");
    if (behaviour_.hang) wire::add(answer, "hang", "");
    return Response::text(200, answer);
  }
  if (request.target != wire::runPath) return Response::text(404, "no such path");
  GlabCall call;
  {
    std::lock_guard guard(lock);
    const std::size_t index = std::stoul(wire::first(*records, "call").value_or("0"));
    if (index >= calls_.size()) return Response::text(400, "no such call");
    // No "stdin" record leaves the input as nothing, which differs from an input that was read and
    // was empty.
    calls_[index].input = wire::first(*records, "stdin");
    // Counted after the input is stored, so a test woken by waitForCalls() finds the input in
    // calls().
    ++answering_;
    // A copy, because play() locks the mutex itself and another start request may reallocate
    // calls_ meanwhile.
    call = calls_[index];
  }
  const GlabOutput output = play(call);
  wire::add(answer, "out", output.out);
  wire::add(answer, "err", output.err);
  wire::add(answer, "status", std::to_string(output.status));
  return Response::text(200, answer);
}

GlabOutput FakeGitLab::play(const GlabCall& call) {
  std::string warnings;
  {
    std::lock_guard guard(lock);
    for (const std::string& line : warnings_) warnings += line + "\n";
    // A scripted output replaces the whole answer: the command is not examined, no request is
    // recorded and the warnings are not added.
    if (!scripted_.empty()) {
      GlabOutput output = std::move(scripted_.front());
      scripted_.pop_front();
      return output;
    }
  }
  GlabOutput output;
  const auto& args = call.args;
  if (!args.empty() && args[0] == "api") {
    output = api(call, args);
  } else if (args.size() >= 2 && args[0] == "auth" && args[1] == "status") {
    output = authStatus(call, args);
  } else if (args.size() >= 2 && args[0] == "config" && args[1] == "get") {
    output = configGet(args);
  } else {
    output = failed(glab_texts::unknownCommand(args.empty() ? "" : args[0]));
  }
  output.err = warnings + output.err;
  return output;
}

GlabOutput FakeGitLab::failed(std::string text) const { return GlabOutput{"", std::move(text), 1}; }

// Order of choice: the flag, a non-empty GITLAB_HOST, the origin remote of the call's folder, then
// gitlab.com. With GITLAB_HOST=a.example and an origin on b.example, a call without the flag goes
// to a.example.
std::string FakeGitLab::hostOf(const GlabCall& call, const std::optional<std::string>& flag) const {
  if (flag) return *flag;
  if (auto host = call.environment.find("GITLAB_HOST"); host != call.environment.end() && !host->second.empty()) {
    return host->second;
  }
  if (auto origin = originOf(call.directory); origin && !origin->host.empty()) return origin->host;
  return "gitlab.com";
}

GlabOutput FakeGitLab::api(const GlabCall& call, std::vector<std::string> args) {
  std::optional<std::string> host;
  std::string method = "GET";
  bool bodyFromInput = false;
  bool saysJSON = false;
  std::optional<std::string> endpoint;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A flag that ends the line has no value, so it falls through to the unknown flag error.
    const bool hasValue = i + 1 < args.size();
    if (arg == "--hostname" && hasValue) {
      host = args[++i];
    } else if ((arg == "--method" || arg == "-X") && hasValue) {
      method = args[++i];
    } else if (arg == "--input" && hasValue) {
      if (args[++i] != "-") return failed("glab: open " + args[i] + ": no such file or directory\n");
      bodyFromInput = true;
    } else if ((arg == "-H" || arg == "--header") && hasValue) {
      if (isJSONContentType(args[++i])) saysJSON = true;
    } else if (arg.starts_with("-")) {
      return failed(glab_texts::unknownFlag(arg));
    } else if (!endpoint) {
      endpoint = arg;
    } else {
      return failed("ERROR: accepts 1 arg(s), received " + std::to_string(args.size() - 1) + "\n");
    }
  }
  if (!endpoint) return failed("ERROR: accepts 1 arg(s), received 0\n");
  std::string_view target = *endpoint;
  while (target.starts_with('/')) target.remove_prefix(1);
  const std::string resolvedHost = hostOf(call, host);

  // The query is split off before expansion, so a placeholder in it stays as written.
  std::string path(target.substr(0, target.find('?')));
  std::string query(target.find('?') == std::string_view::npos ? "" : target.substr(target.find('?') + 1));
  if (holdsPlaceholder(path)) {
    bool fail = false;
    {
      std::lock_guard guard(lock);
      fail = placeholdersFail_;
    }
    const auto origin = originOf(call.directory);
    // A project needs a group, so an origin path without a slash fails here; the rfind below can
    // then rely on finding one.
    if (fail || !origin || origin->path.find('/') == std::string::npos) {
      return failed(std::string(glab_texts::placeholderFailed));
    }
    const std::string user = userOn(resolvedHost).value_or("");
    const std::size_t last = origin->path.rfind('/');
    // For the origin path "group/sub/project", `last` is 9: group and namespace are "group/sub",
    // repo is "project" and id is "group%2Fsub%2Fproject". The encoded id stays one segment and
    // can match a "{id}" in a route, while fullpath splits into three.
    const Expansions expansions = {
        {"branch", gitAnswer(call.directory, "rev-parse --abbrev-ref HEAD").value_or("")},
        {"fullpath", origin->path},
        {"group", origin->path.substr(0, last)},
        {"id", percentEncoded(origin->path)},
        {"namespace", origin->path.substr(0, last)},
        {"repo", origin->path.substr(last + 1)},
        {"user", user},
        {"username", user},
    };
    bool any = false;
    path = expanded(path, expansions, any);
  }
  {
    std::lock_guard guard(lock);
    // Checked after expansion, so a placeholder failure is reported first. The message shows the
    // endpoint as asked, with placeholders unexpanded and the query included.
    if (unreachable_.contains(resolvedHost)) return failed(glab_texts::noSuchHost(resolvedHost, target));
  }
  // glab names no type for a body read with --input; a strict GitLab refuses such a body.
  if (bodyFromInput && !saysJSON) {
    // Refused before answer(), so such a request does not appear in requests().
    const RestResponse refused = RestResponse::json(415, std::string(glab_texts::unsupportedMediaType));
    return GlabOutput{refused.body, glab_texts::httpError(messageOf(refused), refused.status), 1};
  }
  RestRequest request{resolvedHost, method, path, query, bodyFromInput ? call.input.value_or("") : "", {}};
  const RestResponse response = answer(request);
  if (response.status < 300) return GlabOutput{response.body, "", 0};
  // The body still goes to standard output on an error, with the message on standard error and
  // status 1.
  return GlabOutput{response.body, glab_texts::httpError(messageOf(response), response.status), 1};
}

RestResponse FakeGitLab::answer(RestRequest& request) {
  const std::vector<std::string> asked = segments(request.path);
  Route chosen;
  {
    std::lock_guard guard(lock);
    for (const RouteEntry& entry : routes_) {
      if (entry.method != request.method || entry.segments.size() != asked.size()) continue;
      // Fresh for each route, so segments captured by a route that failed further on do not leak
      // into the next. Example: "projects/{id}/issues" against "projects/g%2Fp/issues" captures
      // "g%2Fp", still encoded.
      std::vector<std::string> params;
      bool matches = true;
      for (std::size_t i = 0; i < asked.size() && matches; ++i) {
        const std::string& want = entry.segments[i];
        if (want.size() >= 2 && want.front() == '{' && want.back() == '}') {
          // A "{name}" segment does not match an empty one, so "projects/" misses "projects/{id}".
          matches = !asked[i].empty();
          params.push_back(asked[i]);
        } else {
          matches = want == asked[i];
        }
      }
      if (matches) {
        request.params = std::move(params);
        chosen = entry.answer;
        break;
      }
    }
    // Recorded whether or not a route matched; without a match the params stay empty.
    requests_.push_back(request);
    // Raised under the same lock that chose the route. Otherwise dropRoutes() could see zero
    // between the choice and the run and return while the route is about to start.
    if (chosen) ++routing_;
  }
  if (!chosen) return RestResponse::json(404, std::string(glab_texts::routeNotFound));
  // Lowers the count in a destructor, so it also happens when the route throws; a count left
  // raised would block dropRoutes() for good.
  struct Done {
    FakeGitLab& glab;
    ~Done() {
      std::lock_guard guard(glab.lock);
      --glab.routing_;
      glab.routed_.notify_all();
    }
  } done{*this};
  // Runs without the lock, so a route may call locking methods such as userOn(), and several
  // routes may run at once.
  return chosen(request);
}

void FakeGitLab::dropRoutes() {
  std::unique_lock guard(lock);
  // Cleared before waiting, so no new request can pick a route. The wait releases the lock, which
  // lets running routes finish and lower the count. A route must not call this itself: it would
  // wait for its own end.
  routes_.clear();
  routed_.wait(guard, [this] { return routing_ == 0; });
}

GlabOutput FakeGitLab::authStatus(const GlabCall& call, const std::vector<std::string>& args) {
  bool all = false;
  std::optional<std::string> host;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--all" || args[i] == "-a") {
      all = true;
    } else if (args[i] == "--hostname" && i + 1 < args.size()) {
      host = args[++i];
    } else {
      return failed(glab_texts::unknownFlag(args[i]));
    }
  }
  std::vector<std::pair<std::string, std::string>> logins;
  bool old = false;
  {
    std::lock_guard guard(lock);
    logins = logins_;
    old = oldGlab_;
  }
  // The older glab refuses "--all" but lists every login without it; the newer one lists just the
  // current host unless given "--all".
  if (all && old) return failed(glab_texts::unknownFlag("--all"));
  if (!all && !old) {
    const std::string current = hostOf(call, host);
    // With no login on the current host the list becomes empty, and the call fails below even if
    // other hosts have logins.
    std::erase_if(logins, [&](const auto& login) { return login.first != current; });
  }
  if (logins.empty()) return failed(std::string(glab_texts::noLogins));
  GlabOutput output;
  // The listing goes to standard error with status 0, leaving standard output empty.
  for (const auto& [loginHost, user] : logins) output.err += glab_texts::loggedIn(loginHost, user);
  return output;
}

}  // namespace quv::test
