/*
 * Answers GitLab REST calls for tests out of memory, while branch heads and file lookups come from
 * real bare git repositories in the object's own folder. The constructor hangs the routes on the
 * fake glab; a test then seeds, changes and reads the same state through the public members. A
 * request below one project passes through withProject, which runs the test's hook, tries the
 * scripted faults, checks the user and the access level, and then runs the route's lambda with the
 * lock held. One plain mutex guards the shared state and must not be taken twice, so code run
 * under it cannot call the members that lock it. Times come from a counter instead of the wall
 * clock, so "created" and "updated" orders are repeatable.
 */
#include "support/in_memory_gitlab.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>

#include "engine/base/text.h"
#include "engine/json/json_value.h"
#include "support/git_answer.h"

namespace quv::test {
namespace {

// Puts a carriage return before each line feed, so "a\nb\n" becomes "a\r\nb\r\n". Used when a new
// issue's description is to be stored with CRLF line ends.
std::string withCRLF(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// An object written member by member in GitLab's order.
class Members {
 public:
  // Writes the value through JSONValue, so strings are quoted and escaped there. Returns the
  // object itself, which lets the writers below chain their members in a fixed order.
  Members& add(std::string_view key, const JSONValue& value) {
    key_(key);
    value.appendJSON(out_);
    return *this;
  }
  // Takes text that is JSON already, such as the result of another Members or of listJSON, and
  // copies it unescaped. A plain string passed here would break the whole answer; those go through
  // add.
  Members& raw(std::string_view key, std::string_view json) {
    key_(key);
    out_ += json;
    return *this;
  }
  // Closes a copy of the text and leaves out_ open. An object without members comes out as "{}".
  std::string done() const { return out_ + "}"; }

 private:
  // out_ starts as "{", so a size above 1 means that a member has been written and a comma is due
  // before the next one.
  void key_(std::string_view key) {
    if (out_.size() > 1) out_ += ',';
    appendJSONString(out_, key);
    out_ += ':';
  }
  std::string out_ = "{";
};

// Gives a missing text as JSON null, not as an empty string, so a client can tell "never set" from
// "set to nothing".
JSONValue orNull(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(nullptr); }

// Joins items that are already JSON; an empty list gives "[]". The items are not escaped again.
std::string listJSON(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? "," : "") + items[i];
  return out + "]";
}

// The value of one hex digit in either case, or -1 for any other character; percentDecoded relies
// on the -1 to recognise a malformed escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What GitLab's router hands its handlers: every %XX decoded (a "+" stays, as in a path).
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decodes only when two hex digits follow within the text. A lone "%", a cut-off "%4" or "%zz"
    // falls to the else branch and is kept as it stands.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      // For "%2F" this is 2 * 16 + 15 = 47, the slash; that is how a project path or a branch name
      // with slashes arrives within one path segment.
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

using Query = std::map<std::string, std::string, std::less<>>;

// Splits "a=1&b=2" at "&" and at the first "=" of each pair, and decodes both sides after the
// split, so an encoded "%26" or "%3D" stays part of its value. Of a repeated key the last value
// stays; a key without "=" maps to an empty text.
Query queryOf(std::string_view query) {
  Query out;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    out[percentDecoded(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : percentDecoded(pair.substr(eq + 1));
    // Without a further "&" the pair just stored was the last one. Leaving here also keeps amp + 1
    // from being computed on npos.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

// Treats a parameter that is present but empty like a missing one, so "state=" filters the same
// way as no state at all.
std::string valueOr(const Query& query, std::string_view key, std::string fallback) {
  const auto found = query.find(key);
  return found == query.end() || found->second.empty() ? fallback : found->second;
}

// Accepts plain digits only, at most nine of them, so neither a sign nor an overflow can reach
// stoll; anything else gives the fallback. "-1" and "12345678901" both fall back, and pageOf can
// multiply the largest accepted page by 100 without leaving 64 bits.
std::int64_t numberOr(const Query& query, std::string_view key, std::int64_t fallback) {
  const std::string text = valueOr(query, key, "");
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return fallback;
  return std::stoll(text);
}

// One page of a list as GitLab cuts it: per_page 20 by default and at most 100, page 1 by default.
template <typename T>
std::vector<T> pageOf(const std::vector<T>& all, const Query& query, bool ignoresPage) {
  // A per_page of 0 becomes 1 and one of 500 becomes 100.
  const std::int64_t perPage = std::clamp<std::int64_t>(numberOr(query, "per_page", 20), 1, 100);
  // With ignoresPage each request is answered with the first page, which lets a test see how a
  // client copes with a server that repeats itself.
  const std::int64_t page = ignoresPage ? 1 : std::max<std::int64_t>(1, numberOr(query, "page", 1));
  const std::size_t start = static_cast<std::size_t>((page - 1) * perPage);
  // A page past the end is an empty list, not an error. With 45 items and per_page 20, page 3
  // starts at 40 and ends at min(45, 60) = 45; page 4 would start at 60 and returns here.
  if (start >= all.size()) return {};
  const std::size_t end = std::min(all.size(), start + static_cast<std::size_t>(perPage));
  return {all.begin() + static_cast<std::ptrdiff_t>(start), all.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Sorted by a text of each item (then by id), ascending unless "sort" is "desc"; `descending` is the default.
template <typename T>
void sortBy(std::vector<const T*>& items, const Query& query, std::function<std::string(const T&)> key,
            bool descending = true) {
  // A "sort" text other than "asc" sorts descending, because only "asc" is compared for below.
  const std::string sort = valueOr(query, "sort", descending ? "desc" : "asc");
  // Compares (key, id) pairs, so items with the same key still have a definite order and pages cut
  // from the list neither overlap nor skip. Descending swaps the operands instead of negating the
  // result: a negated "less" would be true for equal items, which std::stable_sort does not allow.
  std::stable_sort(items.begin(), items.end(), [&](const T* a, const T* b) {
    const auto ka = std::make_pair(key(*a), a->id);
    const auto kb = std::make_pair(key(*b), b->id);
    return sort == "asc" ? ka < kb : kb < ka;
  });
}

// Gives the parsed body only if it is a JSON object. Malformed JSON, an empty body, an array or a
// bare value all give nullopt, which most routes turn into a 400 answer.
std::optional<JSONValue> bodyOf(const RestRequest& request) {
  auto parsed = JSONValue::parse(request.body);
  if (!parsed || !parsed->isObject()) return std::nullopt;
  return *parsed;
}

// Reads a member as text. A number is written out as JSON, so an id can be sent as 1001 or "1001"
// and still be compared with std::to_string of an id. Null, booleans, arrays and objects count as
// absent, the same as a missing key.
std::optional<std::string> textMember(const JSONValue& body, std::string_view key) {
  const JSONValue* member = body.find(key);
  if (member == nullptr) return std::nullopt;
  if (const std::string* text = member->asString()) return *text;
  if (const double* number = member->asNumber()) return JSONValue(*number).jsonString();
  return std::nullopt;
}

// True for the JSON value true and for the string "true"; a missing member, a number or any other
// text is false. Callers that must tell "false" from "not sent" look for the key first, as the
// project's PUT route does.
bool flagMember(const JSONValue& body, std::string_view key) {
  const JSONValue* member = body.find(key);
  if (member == nullptr) return false;
  if (const bool* b = member->asBool()) return *b;
  const std::string* text = member->asString();
  return text != nullptr && *text == "true";
}

// Label names of a comma-separated text, trimmed, empty ones dropped, each once.
std::vector<std::string> labelsOf(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    // Keeps the first of equal names, in the order given: " bug, ,ui,bug" gives "bug" and "ui".
    // The comparison is exact, so "Bug" and "bug" are two labels.
    if (!piece.empty() && std::find(out.begin(), out.end(), piece) == out.end()) out.emplace_back(piece);
    // The test stands after the piece is stored so that the last name, which has no comma behind
    // it, is not lost. An empty text is one empty piece and gives an empty list.
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

// Builds a user from the name alone, as no user records are kept. The id is a hash of the name
// brought into 1 to 100000, so the same name has the same id in each answer of a run; two names
// may share one. installNewProject computes a user's namespace id with the same formula, and the
// two must stay in step.
std::string userJSON(const std::string& host, const std::string& name) {
  return Members()
      .add("id", static_cast<double>(std::hash<std::string>()(name) % 100000 + 1))
      .add("username", name)
      .add("name", name)
      .add("state", "active")
      .add("locked", false)
      .add("avatar_url", nullptr)
      .add("web_url", "https://" + host + "/" + name)
      .done();
}

// GitLab strips an issue title of white space at both ends (Unicode white space and the invisible spaces its
// attribute stripper adds to them).
std::string strippedTitle(std::string_view title) {
  // Takes in the zero-width characters and NUL besides Unicode white space, so a title made of
  // nothing but invisible characters strips to an empty one and is refused as missing.
  auto blank = [](char32_t c) {
    return quv::text::isWhiteSpace(c) || c == 0 || c == 0x180E || (c >= 0x200B && c <= 0x200D) || c == 0x2060 ||
           c == 0xFEFF;
  };
  std::size_t begin = 0;
  while (begin < title.size()) {
    const auto at = quv::text::scalarAt(title, begin);
    if (!blank(at.scalar)) break;
    begin += at.length;
  }
  // Scans forward once more, since UTF-8 scalars are decoded from their first byte, and moves end
  // behind each scalar that is not blank. Blanks inside the title are passed over by the next
  // visible scalar, while trailing ones never move end. For U+200B, space, "a b", space, begin is
  // 4, end goes to 5 and then 7, and "a b" is left.
  std::size_t end = begin;
  for (std::size_t i = begin; i < title.size();) {
    const auto at = quv::text::scalarAt(title, i);
    i += at.length;
    if (!blank(at.scalar)) end = i;
  }
  return std::string(title.substr(begin, end - begin));
}

// Puts the status number before the text, in the "message" form of RestResponse. Used for absent
// things as well as for projects and groups the user may not see.
RestResponse missing(std::string_view what) { return RestResponse::message(404, "404 " + std::string(what)); }
// Writes the {"error": ...} form for missing or invalid parameters, unlike the "message" form used
// elsewhere. The text goes through appendJSONString, so quotes within it are escaped.
RestResponse badRequest(std::string_view what) {
  std::string body = R"({"error":)";
  appendJSONString(body, what);
  return RestResponse::json(400, body + "}");
}

// Counts scalars, not bytes: 255 times "ß" is 510 bytes and still fits. Callers strip the title
// first, so blanks at its ends do not count.
bool tooLong(std::string_view title) { return quv::text::scalarCount(title) > 255; }
RestResponse titleTooLong() {
  return RestResponse::json(400, R"j({"message":{"title":["is too long (maximum is 255 characters)"]}})j");
}

// The states in which a pipeline can still go on to a result. merge and mergeRequestJSON both ask
// here, so that a merge request shown as "ci_still_running" is also one that can be set to merge
// later. "success", "failed" and "canceled" are not active.
bool pipelineActive(const MemoryPipeline& pipeline) {
  return pipeline.status == "created" || pipeline.status == "pending" || pipeline.status == "running" ||
         pipeline.status == "waiting_for_resource" || pipeline.status == "preparing" || pipeline.status == "scheduled";
}

// The ref of a merge request's own pipelines, for example "refs/merge-requests/7/head" for number
// 7. pipelineJSON recognises such pipelines by the same prefix.
std::string headRefOf(std::int64_t iid) { return "refs/merge-requests/" + std::to_string(iid) + "/head"; }

}  // namespace

// The routes capture this, so the object must stay where it is while they are installed, and the
// fake glab has to outlive it: the destructor calls it to take the routes away.
InMemoryGitLab::InMemoryGitLab(FakeGitLab& glab) : glab_(glab) {
  install(glab);
  installSetup(glab);
  installNewProject(glab);
}

// Tears down in a fixed order: first let the stalled requests go, then remove the routes and wait
// for answers still being written, and only then drop the data they read.
InMemoryGitLab::~InMemoryGitLab() {
  {
    std::unique_lock guard(lock);
    closing_ = true;
    stallChanged_.notify_all();
    // The wait gives up the lock, which the stalled requests need in order to leave passStall.
    // Going on before stalled_ is 0 would leave threads waiting on a condition variable that is
    // about to be destroyed.
    stallChanged_.wait(guard, [this] { return stalled_ == 0; });
  }
  // The fake glab's server may still be answering through our routes: take them away and wait for those
  // answers before anything they read goes.
  glab_.dropRoutes();
  std::lock_guard guard(lock);
  projects_.clear();
}

// Chooses how descriptions of issues created over REST are kept from now on. Issues already
// stored, those from addIssue and descriptions changed by PUT are left as given.
void InMemoryGitLab::setStoredDescription(Stored stored) {
  std::lock_guard guard(lock);
  stored_ = stored;
}

// The function is run on the stripped title of each issue created over REST, with the lock held,
// so it must not call members of this object. An empty function switches it off.
void InMemoryGitLab::setStoredTitle(std::function<std::string(const std::string&)> change) {
  std::lock_guard guard(lock);
  storedTitle_ = std::move(change);
}

// From here on, POSTs of issues wait in passStall until releaseStalled or the destructor lets them
// go. Other routes keep answering.
void InMemoryGitLab::stallIssueCreate() {
  std::lock_guard guard(lock);
  stalling_ = true;
}

// Waits until at least count creations are held at the same time and returns false when the time
// runs out. It counts requests waiting now, not those that stalled earlier and have been released.
bool InMemoryGitLab::waitForStalled(std::size_t count, std::chrono::milliseconds wait) {
  std::unique_lock guard(lock);
  return stallChanged_.wait_for(guard, wait, [&] { return stalled_ >= count; });
}

void InMemoryGitLab::releaseStalled() {
  std::lock_guard guard(lock);
  stalling_ = false;
  // Wakes all the held requests, not one: each of them checks stalling_ for itself.
  stallChanged_.notify_all();
}

// Holds the calling request while stalling is on. The caller must own guard; the wait unlocks it
// and takes it again. Returns false once the object is closing, and the caller must then answer
// without touching the stored data.
bool InMemoryGitLab::passStall(std::unique_lock<std::mutex>& guard) {
  if (!stalling_ || closing_) return !closing_;
  ++stalled_;
  // Announces the new count to waitForStalled, which waits on the same condition variable as the
  // requests themselves.
  stallChanged_.notify_all();
  stallChanged_.wait(guard, [this] { return !stalling_ || closing_; });
  --stalled_;
  // This second notice is for the destructor, which waits for stalled_ to reach 0; without it the
  // destructor could sleep on after the last request has left.
  stallChanged_.notify_all();
  return !closing_;
}

// Moves the clock on by one second per call, so no two calls give the same time. The caller must
// hold the lock. A counter of 90061 is one day, one hour, one minute and one second, which gives
// day 02 and 01:01:01. All fields have a fixed width, so sortBy can compare the times as text.
std::string InMemoryGitLab::now() {
  const std::int64_t t = ++clock_;
  char text[48];
  std::snprintf(text, sizeof text, "2026-01-%02lldT%02lld:%02lld:%02lld.000Z", 1 + static_cast<long long>(t / 86400),
                static_cast<long long>(t / 3600 % 24), static_cast<long long>(t / 60 % 60),
                static_cast<long long>(t % 60));
  return text;
}

// Finds a project by id and throws std::invalid_argument if there is none. It never returns null,
// and the members below dereference the result unchecked. The caller must hold the lock and should
// use the pointer only that long, since adding a project may move the others.
InMemoryGitLab::Project* InMemoryGitLab::project(std::int64_t id) {
  for (Project& p : projects_) {
    if (p.id == id) return &p;
  }
  throw std::invalid_argument("no such project");
}

// Shares the search of the non-const form, which changes nothing itself; the result is const again
// for the caller.
const InMemoryGitLab::Project* InMemoryGitLab::project(std::int64_t id) const {
  return const_cast<InMemoryGitLab*>(this)->project(id);
}

// Looks an issue up by iid, its number within the project, not by its overall id. Null means there
// is none: routes turn that into a 404, while most seeding members throw.
MemoryIssue* InMemoryGitLab::issueOf(Project& project, std::int64_t iid) {
  for (MemoryIssue& issue : project.issues) {
    if (issue.iid == iid) return &issue;
  }
  return nullptr;
}

MemoryMergeRequest* InMemoryGitLab::mergeRequestOf(Project& project, std::int64_t iid) {
  for (MemoryMergeRequest& request : project.mergeRequests) {
    if (request.iid == iid) return &request;
  }
  return nullptr;
}

// Asks the bare repository each time, so a commit the code under test has just pushed counts at
// once and no head is cached. With --verify and --quiet git prints one object name, or fails
// silently when the ref does not exist. "refs/heads/" keeps a tag of the same name from matching.
std::optional<std::string> InMemoryGitLab::branchHead(const Project& project, const std::string& branch) const {
  if (branch.empty()) return std::nullopt;
  return gitAnswer(project.repository, "rev-parse --verify --quiet " + shellQuoted("refs/heads/" + branch));
}

std::int64_t InMemoryGitLab::addProject(const std::string& host, const std::string& path,
                                        std::map<std::string, MemberAccess> members, std::string defaultBranch) {
  std::lock_guard guard(lock);
  return addProjectLocked(host, path, std::move(members), std::move(defaultBranch));
}

// The part of addProject that expects the lock to be held. The POST route for projects needs it,
// as it owns the lock already and taking a std::mutex twice on one thread is not allowed.
std::int64_t InMemoryGitLab::addProjectLocked(const std::string& host, const std::string& path,
                                              std::map<std::string, MemberAccess> members, std::string defaultBranch) {
  Project p;
  // Ids count up from 1. This gives no duplicates because projects are not removed before the
  // destructor.
  p.id = static_cast<std::int64_t>(projects_.size()) + 1;
  p.host = host;
  p.path = path;
  p.defaultBranch = std::move(defaultBranch);
  p.members = std::move(members);
  p.repository = repositoryFolder(host, path, p.id);
  // Makes an empty bare repository whose HEAD names the default branch. The branch itself does not
  // exist until something is pushed, so branchHead gives nullopt for it at first.
  commandOutput("git init --quiet --bare -b " + shellQuoted(p.defaultBranch) + " " + shellQuoted(p.repository.string()));
  projects_.push_back(std::move(p));
  return projects_.back().id;
}

std::filesystem::path InMemoryGitLab::repositoryRoot(const std::string& host) const { return dir_.path() / host; }

// Picks <root>/<host>/<path>.git where that is possible, so that a repository can be found by its
// host and path, and otherwise a folder named after the project id.
std::filesystem::path InMemoryGitLab::repositoryFolder(const std::string& host, const std::string& path,
                                                       std::int64_t id) const {
  // A host with a slash, an empty one, "." or ".." could lead out of the folder or onto another
  // host's, so it rules out the folder by path.
  bool plain = !host.empty() && host.find('/') == std::string::npos && host != "." && host != "..";
  std::size_t start = 0;
  while (plain) {
    const std::size_t slash = path.find('/', start);
    const std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Checks the path segment by segment: "group/app" passes, while "a//b", "/a" and "../a" have
    // an empty or a dot segment and end the loop with plain false.
    plain = !segment.empty() && segment != "." && segment != "..";
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const std::filesystem::path byPath = repositoryRoot(host) / (path + ".git");
  std::error_code error;
  // A folder that exists already belongs to an earlier project with this host and path, and the
  // new one must not share it. The error_code form makes a failed check count as "does not exist"
  // instead of throwing.
  if (plain && !std::filesystem::exists(byPath, error)) return byPath;
  return dir_.path() / (std::to_string(id) + ".git");
}

std::optional<std::int64_t> InMemoryGitLab::projectID(const std::string& host, const std::string& path) const {
  std::lock_guard guard(lock);
  for (const Project& p : projects_) {
    if (p.host == host && p.path == path) return p.id;
  }
  return std::nullopt;
}

std::string InMemoryGitLab::visibility(std::int64_t id) const {
  std::lock_guard guard(lock);
  return project(id)->visibility;
}

// The bare repository's folder, where a test can run git to add commits or to look at what was
// pushed.
std::filesystem::path InMemoryGitLab::repository(std::int64_t id) const {
  std::lock_guard guard(lock);
  return project(id)->repository;
}

// Replaces the user's access as a whole, adding the user if needed. With both levels at 0 the
// project answers 404 to that user, as if it did not exist.
void InMemoryGitLab::setAccess(std::int64_t id, const std::string& user, MemberAccess access) {
  std::lock_guard guard(lock);
  project(id)->members[user] = access;
}

// Seeds an issue and returns its iid. The title, description and labels are stored exactly as
// given; the stripping, the length check and the storage changes belong to the POST route.
std::int64_t InMemoryGitLab::addIssue(std::int64_t id, const std::string& title,
                                      std::optional<std::string> description, std::vector<std::string> labels,
                                      const std::string& author) {
  std::lock_guard guard(lock);
  Project& p = *project(id);
  MemoryIssue issue;
  // Issues, notes, merge requests, pipelines and jobs all draw their ids from lastID_, so a higher
  // id also means "made later", which headPipeline relies on.
  issue.id = ++lastID_;
  // The number comes from the project's counter, not from the size of the list, so the number of a
  // deleted issue is not given out again.
  issue.iid = ++p.lastIssue;
  issue.title = title;
  issue.description = std::move(description);
  issue.labels = std::move(labels);
  issue.author = author;
  issue.createdAt = issue.updatedAt = now();
  p.issues.push_back(std::move(issue));
  return p.lastIssue;
}

// Runs change with the lock held, so it must not call back into this object. updatedAt is set
// afterwards and replaces whatever change wrote there.
void InMemoryGitLab::changeIssue(std::int64_t id, std::int64_t iid, const std::function<void(MemoryIssue&)>& change) {
  std::lock_guard guard(lock);
  MemoryIssue* issue = issueOf(*project(id), iid);
  if (issue == nullptr) throw std::invalid_argument("no such issue");
  change(*issue);
  issue->updatedAt = now();
}

void InMemoryGitLab::deleteIssue(std::int64_t id, std::int64_t iid) {
  std::lock_guard guard(lock);
  std::erase_if(project(id)->issues, [&](const MemoryIssue& issue) { return issue.iid == iid; });
}

// Returns a copy, which stays valid and unchanged whatever later requests do to the stored issue.
std::optional<MemoryIssue> InMemoryGitLab::issue(std::int64_t id, std::int64_t iid) const {
  std::lock_guard guard(lock);
  for (const MemoryIssue& issue : project(id)->issues) {
    if (issue.iid == iid) return issue;
  }
  return std::nullopt;
}

// Adds a note and fills in what the caller left open: an id of 0 gets the next free one and empty
// times are set. The issue's own updatedAt stays as it was.
void InMemoryGitLab::addNote(std::int64_t id, std::int64_t iid, MemoryNote note) {
  std::lock_guard guard(lock);
  MemoryIssue* issue = issueOf(*project(id), iid);
  if (issue == nullptr) throw std::invalid_argument("no such issue");
  if (note.id == 0) note.id = ++lastID_;
  if (note.createdAt.empty()) note.createdAt = now();
  // Must come after createdAt is filled in, as a note that was never edited has the same time in
  // both.
  if (note.updatedAt.empty()) note.updatedAt = note.createdAt;
  issue->notes.push_back(std::move(note));
}

// Does not take the lock, since addNote takes it for each note. The notes are named "note 1" to
// "note <count>" and are one second apart, so their order by time is their order by number; a
// count of 0 adds nothing.
void InMemoryGitLab::addNotes(std::int64_t id, std::int64_t iid, int count, const std::string& author) {
  for (int i = 1; i <= count; ++i) addNote(id, iid, MemoryNote{0, "note " + std::to_string(i), false, author, {}, {}});
}

// Seeds an open merge request without looking at the repository: neither branch has to exist, and
// a second one for the same branches is accepted, unlike over the POST route.
std::int64_t InMemoryGitLab::addMergeRequest(std::int64_t id, const std::string& source, const std::string& target,
                                             const std::string& title, const std::string& author) {
  std::lock_guard guard(lock);
  Project& p = *project(id);
  MemoryMergeRequest request;
  request.id = ++lastID_;
  request.iid = ++p.lastMergeRequest;
  request.source = source;
  request.target = target;
  request.title = title;
  request.author = author;
  request.createdAt = request.updatedAt = now();
  p.mergeRequests.push_back(std::move(request));
  return p.lastMergeRequest;
}

// Moves updatedAt on without changing anything else. A number that does not exist is ignored here,
// whereas changeMergeRequest throws.
void InMemoryGitLab::touchMergeRequest(std::int64_t id, std::int64_t iid) {
  std::lock_guard guard(lock);
  if (MemoryMergeRequest* request = mergeRequestOf(*project(id), iid)) request->updatedAt = now();
}

void InMemoryGitLab::changeMergeRequest(std::int64_t id, std::int64_t iid,
                                        const std::function<void(MemoryMergeRequest&)>& change) {
  std::lock_guard guard(lock);
  MemoryMergeRequest* request = mergeRequestOf(*project(id), iid);
  if (request == nullptr) throw std::invalid_argument("no such merge request");
  change(*request);
  request->updatedAt = now();
}

std::optional<MemoryMergeRequest> InMemoryGitLab::mergeRequest(std::int64_t id, std::int64_t iid) const {
  std::lock_guard guard(lock);
  for (const MemoryMergeRequest& request : project(id)->mergeRequests) {
    if (request.iid == iid) return request;
  }
  return std::nullopt;
}

// The sha and ref are taken as given. The pipeline becomes a merge request's head pipeline if both
// fit what headPipeline looks for, so a test usually passes the branch's current commit.
std::int64_t InMemoryGitLab::addPipeline(std::int64_t id, const std::string& ref, const std::string& sha,
                                         const std::string& status) {
  std::lock_guard guard(lock);
  MemoryPipeline pipeline;
  pipeline.id = ++lastID_;
  pipeline.ref = ref;
  pipeline.sha = sha;
  pipeline.status = status;
  project(id)->pipelines.push_back(pipeline);
  return pipeline.id;
}

// Adds a job to one pipeline of the project, with the next free id if it has none, and throws if
// the pipeline does not exist. The jobs route lists jobs in the order in which they were added.
void InMemoryGitLab::addJob(std::int64_t id, std::int64_t pipeline, MemoryJob job) {
  std::lock_guard guard(lock);
  for (MemoryPipeline& p : project(id)->pipelines) {
    if (p.id != pipeline) continue;
    if (job.id == 0) job.id = ++lastID_;
    p.jobs.push_back(std::move(job));
    return;
  }
  throw std::invalid_argument("no such pipeline");
}

void InMemoryGitLab::setDraft(std::int64_t id, std::int64_t iid, bool draft) {
  std::lock_guard guard(lock);
  if (MemoryMergeRequest* request = mergeRequestOf(*project(id), iid)) request->draft = draft;
}

// Conflicts are this flag alone; the branches in the repository are never compared.
void InMemoryGitLab::setConflicts(std::int64_t id, std::int64_t iid, bool conflicts) {
  std::lock_guard guard(lock);
  if (MemoryMergeRequest* request = mergeRequestOf(*project(id), iid)) request->hasConflicts = conflicts;
}

void InMemoryGitLab::setPipelinesMustSucceed(std::int64_t id, bool must) {
  std::lock_guard guard(lock);
  project(id)->pipelinesMustSucceed = must;
}

// Sets the status and then plays the part of GitLab's automatic merge: open merge requests waiting
// for this very pipeline are merged when it succeeds and stop waiting when it fails or is
// canceled.
void InMemoryGitLab::setPipelineStatus(std::int64_t id, std::int64_t pipeline, const std::string& status) {
  std::lock_guard guard(lock);
  Project& p = *project(id);
  auto found = std::find_if(p.pipelines.begin(), p.pipelines.end(),
                            [&](const MemoryPipeline& candidate) { return candidate.id == pipeline; });
  if (found == p.pipelines.end()) throw std::invalid_argument("no such pipeline");
  found->status = status;
  for (MemoryMergeRequest& request : p.mergeRequests) {
    if (request.state != "opened" || !request.mergeWhenPipelineSucceeds) continue;
    const auto head = branchHead(p, request.source);
    // Compares addresses within the project's own list. If the branch has moved on or a newer
    // pipeline exists for its head, this pipeline no longer decides and the merge request goes on
    // waiting.
    if (headPipeline(p, request, head) != &*found) continue;
    if (status == "success") {
      request.state = "merged";
      request.mergedAt = now();
      // No merge commit is made in the repository; the head of the source branch stands in for its
      // sha.
      request.mergeCommitSHA = head;
      request.mergeWhenPipelineSucceeds = false;
    } else if (status == "failed" || status == "canceled") {
      // The wish to merge is dropped, so a later success does not merge by itself. Other statuses,
      // such as "running", leave it in place.
      request.mergeWhenPipelineSucceeds = false;
    }
    request.updatedAt = now();
  }
}

void InMemoryGitLab::deletePipeline(std::int64_t id, std::int64_t pipeline) {
  std::lock_guard guard(lock);
  std::erase_if(project(id)->pipelines, [&](const MemoryPipeline& p) { return p.id == pipeline; });
}

// The hook runs at the start of each request that goes through withProject, before faults and
// access checks and without the lock, so it may change the state through the public members. An
// empty function removes it.
void InMemoryGitLab::setBeforeAnswer(std::function<void(const RestRequest&)> hook) {
  std::lock_guard guard(lock);
  beforeAnswer_ = std::move(hook);
}

// The newest pipeline for the current head commit, run either for the source branch or for the
// merge request's own ref. Pipelines of older commits do not count, so a push leaves the merge
// request without one until the next is added. The result points into the project's list and is
// good only under the lock.
const MemoryPipeline* InMemoryGitLab::headPipeline(const Project& p, const MemoryMergeRequest& request,
                                                   const std::optional<std::string>& head) const {
  if (!head) return nullptr;
  const MemoryPipeline* newest = nullptr;
  for (const MemoryPipeline& pipeline : p.pipelines) {
    const bool ofHead = pipeline.sha == *head && (pipeline.ref == request.source || pipeline.ref == headRefOf(request.iid));
    if (ofHead && (newest == nullptr || pipeline.id > newest->id)) newest = &pipeline;
  }
  return newest;
}

// GitLab's order: what keeps the merge request from merging at all (405), conflicts (406), then the head the
// caller names (409).
RestResponse InMemoryGitLab::merge(Project& p, MemoryMergeRequest& mr, const RestRequest& request) {
  if (mr.state != "opened" || mr.draft) return RestResponse::message(405, "405 Method Not Allowed");
  // A missing or unreadable body counts as an empty object, since every member of this request is
  // optional.
  const auto body = bodyOf(request).value_or(JSONValue(JSONObject{}));
  const auto head = branchHead(p, mr.source);
  const MemoryPipeline* pipeline = headPipeline(p, mr, head);
  // Accepts the newer and the older name of the same option.
  const bool automatic = flagMember(body, "auto_merge") || flagMember(body, "merge_when_pipeline_succeeds");
  // Waiting needs a head pipeline that is still active. If automatic merging is asked for and the
  // pipeline has finished or there is none, the request goes on as an ordinary merge.
  const bool waiting = automatic && pipeline != nullptr && pipelineActive(*pipeline);
  const bool succeeded = pipeline != nullptr && pipeline->status == "success";
  // With the setting on, a missing pipeline is refused like a failed one. A running one is refused
  // too, unless the caller asked for automatic merging and so is waiting.
  if (!waiting && p.pipelinesMustSucceed && !succeeded) return RestResponse::message(405, "405 Method Not Allowed");
  if (mr.hasConflicts) return RestResponse::message(406, "Branch cannot be merged");
  // Checked only when the caller names a sha. It protects a caller from merging commits pushed
  // since it last looked: with head "b..." and sha "a..." the answer is 409 and nothing changes.
  if (auto sha = textMember(body, "sha"); sha && *sha != head.value_or("")) {
    return RestResponse::message(409, "SHA does not match HEAD of source branch: " + head.value_or(""));
  }
  // A waiting merge request stays "opened"; setPipelineStatus finishes it later.
  if (waiting) {
    mr.mergeWhenPipelineSucceeds = true;
  } else {
    mr.state = "merged";
    mr.mergedAt = now();
    mr.mergeCommitSHA = head;
  }
  mr.updatedAt = now();
  return RestResponse::json(200, mergeRequestJSON(p, mr, true));
}

// Makes the paged lists answer with their first page whatever page is asked for.
void InMemoryGitLab::setIgnoresPage(bool ignores) {
  std::lock_guard guard(lock);
  ignoresPage_ = ignores;
}

// The common way into routes below one project. needed is the least access level, in GitLab's
// numbers: 10 Guest, 20 Reporter, 30 Developer, 40 Maintainer, 50 Owner. The answer is 401 without
// a user, 404 without any access, 403 with too little, and otherwise whatever the route's lambda
// returns. The lambda runs with the lock held and may keep nothing of the project afterwards.
template <typename F>
RestResponse InMemoryGitLab::withProject(const RestRequest& request, std::int64_t needed, F answer) {
  std::function<void(const RestRequest&)> hook;
  {
    std::lock_guard guard(lock);
    // Copied so that it can be called without the lock: a hook that calls a locking member would
    // otherwise deadlock, and another thread may replace beforeAnswer_ meanwhile.
    hook = beforeAnswer_;
  }
  if (hook) hook(request);
  {
    std::lock_guard guard(lock);
    // Counted before the faults are tried, so requests sleeping in a scripted delay overlap here
    // and a test can read how many the client sent at once.
    mostInFlight_ = std::max(mostInFlight_, ++inFlight_);
  }
  // Lowers the count on each way out, exceptions included. It is declared before the lock_guard
  // further down, so it is destroyed after that guard has let go; the other way round it would
  // lock a mutex its own thread still holds.
  struct Leave {
    InMemoryGitLab* self;
    ~Leave() {
      std::lock_guard guard(self->lock);
      --self->inFlight_;
    }
  } leave{this};
  // Comes before the lock is taken, as scripted locks for itself and may sleep, and before the
  // user is checked, so a fault also reaches requests that would get a 401.
  if (auto answer = scripted(request)) return *answer;
  const auto user = glab_.userOn(request.host);
  if (!user) return RestResponse::message(401, "401 Unauthorized");
  std::lock_guard guard(lock);
  // The id may be the number or the encoded path: both "3" and "group%2Fapp" are compared below,
  // always together with the host.
  const std::string key = percentDecoded(request.params.at(0));
  for (Project& p : projects_) {
    if (p.host != request.host || (std::to_string(p.id) != key && p.path != key)) continue;
    const MemberAccess access = p.members.contains(*user) ? p.members.at(*user) : MemberAccess{};
    // The direct and the inherited level do not add up; the higher one counts. A project level of
    // 20 and a group level of 40 give 40.
    const std::int64_t level = std::max(access.project, access.group);
    // Leaves the loop for the 404, so a user without access cannot tell a hidden project from one
    // that does not exist.
    if (level <= 0) break;
    if (level < needed) return RestResponse::message(403, "403 Forbidden");
    return answer(p, *user);
  }
  return missing("Project Not Found");
}

// The permissions are those of the asking user, so the same project reads differently for two
// members.
std::string InMemoryGitLab::projectJSON(const Project& p, const std::string& user) const {
  const MemberAccess access = p.members.contains(user) ? p.members.at(user) : MemberAccess{};
  // A side without access is null instead of an object with level 0. The result is JSON already,
  // so it is added with raw.
  auto level = [](std::int64_t value) {
    if (value <= 0) return std::string("null");
    return Members().add("access_level", static_cast<double>(value)).add("notification_level", 3.0).done();
  };
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  const std::string name = p.path.substr(p.path.rfind('/') + 1);
  const std::string web = "https://" + p.host + "/" + p.path;
  // A project made over REST shows a null default branch until that branch has a commit in the
  // repository. Projects from addProject always show the branch they were given.
  return Members()
      .add("id", static_cast<double>(p.id))
      .add("description", nullptr)
      .add("name", name)
      .add("name_with_namespace", p.path)
      .add("path", name)
      .add("path_with_namespace", p.path)
      .add("created_at", "2026-01-01T00:00:00.000Z")
      .add("default_branch", p.madeByPost && !branchHead(p, p.defaultBranch) ? JSONValue(nullptr)
                                                                              : JSONValue(p.defaultBranch))
      .add("only_allow_merge_if_pipeline_succeeds", p.pipelinesMustSucceed)
      .add("only_allow_merge_if_all_discussions_are_resolved", p.discussionsMustResolve)
      .add("ssh_url_to_repo", "git@" + p.host + ":" + p.path + ".git")
      .add("http_url_to_repo", web + ".git")
      .add("web_url", web)
      .add("visibility", p.visibility)
      .raw("permissions", Members().raw("project_access", level(access.project))
                              .raw("group_access", level(access.group))
                              .done())
      .done();
}

// No closing time is stored, so closed_at is taken from updatedAt while the issue is closed.
// user_notes_count leaves out system notes, although the notes route lists them.
std::string InMemoryGitLab::issueJSON(const Project& p, const MemoryIssue& issue) const {
  std::vector<std::string> labels;
  for (const std::string& label : issue.labels) labels.push_back(JSONValue(label).jsonString());
  return Members()
      .add("id", static_cast<double>(issue.id))
      .add("iid", static_cast<double>(issue.iid))
      .add("project_id", static_cast<double>(p.id))
      .add("title", issue.title)
      .add("description", orNull(issue.description))
      .add("state", issue.state)
      .add("created_at", issue.createdAt)
      .add("updated_at", issue.updatedAt)
      .add("closed_at", issue.state == "closed" ? JSONValue(issue.updatedAt) : JSONValue(nullptr))
      .raw("labels", listJSON(labels))
      .raw("author", userJSON(p.host, issue.author))
      .add("user_notes_count",
           static_cast<double>(std::count_if(issue.notes.begin(), issue.notes.end(),
                                             [](const MemoryNote& note) { return !note.system; })))
      .add("web_url", "https://" + p.host + "/" + p.path + "/-/issues/" + std::to_string(issue.iid))
      .done();
}

// A note without an author, as one may remain when a user is gone, has a null author. The issue is
// named twice: noteable_id is its overall id and noteable_iid its number in the project.
std::string InMemoryGitLab::noteJSON(const Project& p, const MemoryIssue& issue, const MemoryNote& note) const {
  return Members()
      .add("id", static_cast<double>(note.id))
      .add("type", nullptr)
      .add("body", note.body)
      .add("attachment", nullptr)
      .raw("author", note.author ? userJSON(p.host, *note.author) : "null")
      .add("created_at", note.createdAt)
      .add("updated_at", note.updatedAt)
      .add("system", note.system)
      .add("noteable_id", static_cast<double>(issue.id))
      .add("noteable_type", "Issue")
      .add("project_id", static_cast<double>(p.id))
      .add("resolvable", false)
      .add("confidential", false)
      .add("internal", false)
      .add("noteable_iid", static_cast<double>(issue.iid))
      .done();
}

// The source is read off the ref: merge request refs give "merge_request_event", anything else
// "push".
std::string InMemoryGitLab::pipelineJSON(const Project& p, const MemoryPipeline& pipeline) const {
  return Members()
      .add("id", static_cast<double>(pipeline.id))
      .add("project_id", static_cast<double>(p.id))
      .add("sha", pipeline.sha)
      .add("ref", pipeline.ref)
      .add("status", pipeline.status)
      .add("source", pipeline.ref.starts_with("refs/merge-requests/") ? "merge_request_event" : "push")
      .add("web_url", "https://" + p.host + "/" + p.path + "/-/pipelines/" + std::to_string(pipeline.id))
      .done();
}

// Repeats the ref and a short form of the pipeline in each job, as a job is listed without its
// pipeline around it.
std::string InMemoryGitLab::jobJSON(const Project& p, const MemoryPipeline& pipeline, const MemoryJob& job) const {
  Members out;
  out.add("id", static_cast<double>(job.id))
      .add("status", job.status)
      .add("stage", job.stage)
      .add("name", job.name)
      .add("ref", pipeline.ref)
      .add("tag", false)
      .add("coverage", nullptr)
      .add("allow_failure", job.allowFailure)
      .add("duration", job.duration ? JSONValue(*job.duration) : JSONValue(nullptr))
      .raw("pipeline", Members()
                           .add("id", static_cast<double>(pipeline.id))
                           .add("project_id", static_cast<double>(p.id))
                           .add("ref", pipeline.ref)
                           .add("sha", pipeline.sha)
                           .add("status", pipeline.status)
                           .done());
  // The member is left out altogether when there is no reason, unlike duration, which is then
  // null. web_url comes after it so that the order of members stays fixed.
  if (job.failureReason) out.add("failure_reason", *job.failureReason);
  return out.add("web_url", "https://" + p.host + "/" + p.path + "/-/jobs/" + std::to_string(job.id)).done();
}

// Builds a merge request with its head read from the repository at this moment, which runs git
// once per call. detail adds head_pipeline, which the list route leaves out.
std::string InMemoryGitLab::mergeRequestJSON(const Project& p, const MemoryMergeRequest& request,
                                             bool detail) const {
  const std::optional<std::string> head = branchHead(p, request.source);
  const bool open = request.state == "opened";
  const MemoryPipeline* pipeline = headPipeline(p, request, head);
  // The first obstacle found is the one reported, in this order: not open, draft, conflict,
  // pipeline. A draft with conflicts therefore says "draft_status" until it is marked ready.
  std::string detailed = "mergeable";
  if (!open) {
    detailed = "not_open";
  } else if (request.draft) {
    detailed = "draft_status";
  } else if (request.hasConflicts) {
    detailed = "conflict";
  } else if (p.pipelinesMustSucceed && (pipeline == nullptr || pipeline->status != "success")) {
    // Reached only if pipelines must succeed and the head has no successful one: an active
    // pipeline gives "ci_still_running", a failed or missing one "ci_must_pass".
    detailed = pipeline != nullptr && pipelineActive(*pipeline) ? "ci_still_running" : "ci_must_pass";
  }
  Members out;
  out.add("id", static_cast<double>(request.id))
      .add("iid", static_cast<double>(request.iid))
      .add("project_id", static_cast<double>(p.id))
      .add("title", request.title)
      .add("description", request.description)
      .add("state", request.state)
      .add("created_at", request.createdAt)
      .add("updated_at", request.updatedAt)
      .add("merged_at", orNull(request.mergedAt))
      .add("target_branch", request.target)
      .add("source_branch", request.source)
      .raw("author", userJSON(p.host, request.author))
      .add("draft", request.draft)
      .add("work_in_progress", request.draft)
      .add("merge_when_pipeline_succeeds", request.mergeWhenPipelineSucceeds)
      .add("merge_status", !open ? "unchecked" : request.hasConflicts ? "cannot_be_merged" : "can_be_merged")
      .add("detailed_merge_status", detailed)
      .add("sha", orNull(head))
      .add("merge_commit_sha", orNull(request.mergeCommitSHA))
      .add("squash_commit_sha", orNull(request.squashCommitSHA))
      .add("has_conflicts", request.hasConflicts)
      .add("web_url", "https://" + p.host + "/" + p.path + "/-/merge_requests/" + std::to_string(request.iid));
  if (detail) out.raw("head_pipeline", pipeline != nullptr ? pipelineJSON(p, *pipeline) : "null");
  return out.done();
}

// Registers the routes for the user, issues, notes, merge requests, branches, files, hooks,
// pipelines and jobs. The lambdas run on the fake glab's threads after this returns, so they
// capture this and must not capture locals of this function by reference.
void InMemoryGitLab::install(FakeGitLab& glab) {
  // Names no project, so it cannot use withProject: it tries the faults and checks the user
  // itself, and the hook and the in-flight count do not see it.
  glab.route("GET", "user", [this](const RestRequest& request) {
    if (auto answer = scripted(request)) return *answer;
    const auto user = glab_.userOn(request.host);
    if (!user) return RestResponse::message(401, "401 Unauthorized");
    std::string json = userJSON(request.host, *user);
    std::lock_guard guard(lock);
    const MemoryUserRights rights = rights_.contains(*user) ? rights_.at(*user) : MemoryUserRights{};
    // Takes off the closing brace that userJSON wrote, so the rights can be appended as further
    // members; the brace is put back in the return below.
    json.pop_back();
    json += R"(,"can_create_group":)" + std::string(rights.canCreateGroup ? "true" : "false") +
            R"(,"can_create_project":)" + std::string(rights.canCreateProject ? "true" : "false");
    // Sent only when a test has named a namespace of its own.
    if (rights.namespaceID != 0) json += R"(,"namespace_id":)" + std::to_string(rights.namespaceID);
    return RestResponse::json(200, json + "}");
  });
  glab.route("GET", "projects/{id}", [this](const RestRequest& request) {
    return withProject(request, 10,
                       [&](Project& p, const std::string& user) { return RestResponse::json(200, projectJSON(p, user)); });
  });

  // Issues and their notes.
  glab.route("GET", "projects/{id}/issues", [this](const RestRequest& request) {
    return withProject(request, 10, [&](Project& p, const std::string&) {
      const Query query = queryOf(request.query);
      const std::string state = valueOr(query, "state", "all");
      std::vector<const MemoryIssue*> matching;
      for (const MemoryIssue& issue : p.issues) {
        // "all", also the default, passes everything; any other state must match exactly, so an
        // unknown one gives an empty list.
        if (state == "all" || issue.state == state) matching.push_back(&issue);
      }
      // Any order_by other than "updated_at" sorts by creation.
      const bool byUpdate = valueOr(query, "order_by", "created_at") == "updated_at";
      sortBy<MemoryIssue>(matching, query, [&](const MemoryIssue& i) { return byUpdate ? i.updatedAt : i.createdAt; });
      std::vector<std::string> items;
      // Pages are cut after filtering and sorting, so page 2 goes on exactly where page 1 ended.
      for (const MemoryIssue* issue : pageOf(matching, query, ignoresPage_)) items.push_back(issueJSON(p, *issue));
      return RestResponse::json(200, listJSON(items));
    });
  });
  glab.route("GET", "projects/{id}/issues/{iid}", [this](const RestRequest& request) {
    return withProject(request, 10, [&](Project& p, const std::string&) {
      const MemoryIssue* issue = issueOf(p, std::atoll(request.params[1].c_str()));
      return issue != nullptr ? RestResponse::json(200, issueJSON(p, *issue)) : missing("Not found");
    });
  });
  glab.route("POST", "projects/{id}/issues", [this](const RestRequest& request) {
    {
      // The stall comes before withProject, so a held request has not yet run the hook, used up a
      // fault or been counted as in flight. The block ends before withProject is called, because
      // that takes the same lock again.
      std::unique_lock guard(lock);
      // Going away: answer without touching anything more.
      if (!passStall(guard)) return RestResponse::message(503, "503 Service Unavailable");
    }
    return withProject(request, 10, [&](Project& p, const std::string& user) {
      const auto body = bodyOf(request);
      // A title is set only if the body could be read, so once the check for a title has passed,
      // *body can be used without another test.
      auto title = body ? textMember(*body, "title") : std::nullopt;
      if (title) title = strippedTitle(*title);
      if (!title || title->empty()) return badRequest("title is missing");
      if (tooLong(*title)) return titleTooLong();
      MemoryIssue issue;
      // Ids are drawn only after the checks, so a refused request uses up no issue number.
      issue.id = ++lastID_;
      issue.iid = ++p.lastIssue;
      issue.title = *title;
      issue.description = textMember(*body, "description");
      if (issue.description && stored_ == Stored::crlf) issue.description = withCRLF(*issue.description);
      // Takes off one line feed at most: "a\n\n" is stored as "a\n".
      if (issue.description && stored_ == Stored::noLastLineFeed && issue.description->ends_with('\n')) {
        issue.description->pop_back();
      }
      // Runs after the length check, so the stored title may differ from the one sent in any way,
      // as a test of a client comparing the two needs.
      if (storedTitle_) issue.title = storedTitle_(issue.title);
      issue.labels = labelsOf(textMember(*body, "labels").value_or(""));
      issue.author = user;
      issue.createdAt = issue.updatedAt = now();
      p.issues.push_back(issue);
      // Answers from the stored issue, so the client sees the changed description and title, not
      // the ones it sent.
      return RestResponse::json(201, issueJSON(p, p.issues.back()));
    });
  });
  glab.route("PUT", "projects/{id}/issues/{iid}", [this](const RestRequest& request) {
    return withProject(request, 20, [&](Project& p, const std::string& user) {
      MemoryIssue* issue = issueOf(p, std::atoll(request.params[1].c_str()));
      if (issue == nullptr) return missing("Not found");
      const auto body = bodyOf(request);
      if (!body) return badRequest("body is invalid");
      // One time for the whole request: the system notes it causes and the issue's updatedAt all
      // carry it.
      const std::string at = now();
      // Records a change as GitLab does, as a note marked system. Notes of one request share their
      // time, and their rising ids keep them in order.
      auto systemNote = [&](std::string text) {
        issue->notes.push_back(MemoryNote{++lastID_, std::move(text), true, user, at, at});
      };
      auto title = textMember(*body, "title");
      if (title) title = strippedTitle(*title);
      // The title is checked before anything is changed, so a refused request leaves the issue as
      // it was.
      if (title && title->empty()) return badRequest("title is missing");
      if (title && tooLong(*title)) return titleTooLong();
      // Sending the title the issue already has adds no note.
      if (title && *title != issue->title) {
        systemNote("changed title from **" + issue->title + "** to **" + *title + "**");
        issue->title = *title;
      }
      // Compares optionals, so an empty description differs from one never set and is recorded as
      // a change.
      if (auto description = textMember(*body, "description"); description && description != issue->description) {
        issue->description = *description;
        systemNote("changed the description");
      }
      // "labels" replaces the list, then "add_labels" adds and "remove_labels" removes. With "a,b"
      // stored, adding "c" and removing "a" leaves "b,c"; a label both added and removed in one
      // request ends up gone.
      if (auto labels = textMember(*body, "labels")) issue->labels = labelsOf(*labels);
      for (const std::string& label : labelsOf(textMember(*body, "add_labels").value_or(""))) {
        if (std::find(issue->labels.begin(), issue->labels.end(), label) == issue->labels.end()) {
          issue->labels.push_back(label);
        }
      }
      for (const std::string& label : labelsOf(textMember(*body, "remove_labels").value_or(""))) {
        std::erase(issue->labels, label);
      }
      const std::string event = textMember(*body, "state_event").value_or("");
      // Closing a closed issue or reopening an open one is accepted but adds no note. Other events
      // are ignored.
      if (event == "close" && issue->state != "closed") {
        issue->state = "closed";
        systemNote("closed");
      } else if (event == "reopen" && issue->state != "opened") {
        issue->state = "opened";
        systemNote("reopened");
      }
      issue->updatedAt = at;
      return RestResponse::json(200, issueJSON(p, *issue));
    });
  });
  glab.route("DELETE", "projects/{id}/issues/{iid}", [this](const RestRequest& request) {
    // Deleting needs level 50, while editing an issue needs 20.
    return withProject(request, 50, [&](Project& p, const std::string&) {
      const std::int64_t iid = std::atoll(request.params[1].c_str());
      if (issueOf(p, iid) == nullptr) return missing("Not found");
      std::erase_if(p.issues, [&](const MemoryIssue& issue) { return issue.iid == iid; });
      return RestResponse::json(204, "");
    });
  });
  glab.route("GET", "projects/{id}/issues/{iid}/notes", [this](const RestRequest& request) {
    return withProject(request, 10, [&](Project& p, const std::string&) {
      const MemoryIssue* issue = issueOf(p, std::atoll(request.params[1].c_str()));
      if (issue == nullptr) return missing("Not found");
      const Query query = queryOf(request.query);
      std::vector<const MemoryNote*> notes;
      // Lists system notes along with those written by users. The pointers lead into the issue's
      // own list, which the held lock keeps from changing until the answer is written.
      for (const MemoryNote& note : issue->notes) notes.push_back(&note);
      const bool byUpdate = valueOr(query, "order_by", "created_at") == "updated_at";
      sortBy<MemoryNote>(notes, query, [&](const MemoryNote& n) { return byUpdate ? n.updatedAt : n.createdAt; });
      std::vector<std::string> items;
      for (const MemoryNote* note : pageOf(notes, query, ignoresPage_)) items.push_back(noteJSON(p, *issue, *note));
      return RestResponse::json(200, listJSON(items));
    });
  });
  glab.route("POST", "projects/{id}/issues/{iid}/notes", [this](const RestRequest& request) {
    return withProject(request, 10, [&](Project& p, const std::string& user) {
      MemoryIssue* issue = issueOf(p, std::atoll(request.params[1].c_str()));
      if (issue == nullptr) return missing("Not found");
      const auto body = bodyOf(request);
      const auto text = body ? textMember(*body, "body") : std::nullopt;
      // Also covers a body that could not be read, as text is then unset.
      if (!text || text->empty()) return badRequest("body is missing");
      const std::string at = now();
      issue->notes.push_back(MemoryNote{++lastID_, *text, false, user, at, at});
      return RestResponse::json(201, noteJSON(p, *issue, issue->notes.back()));
    });
  });

  // Merge requests.
  glab.route("GET", "projects/{id}/merge_requests", [this](const RestRequest& request) {
    return withProject(request, 10, [&](Project& p, const std::string&) {
      const Query query = queryOf(request.query);
      const std::string state = valueOr(query, "state", "all");
      const std::string source = valueOr(query, "source_branch", "");
      std::vector<const MemoryMergeRequest*> matching;
      for (const MemoryMergeRequest& mr : p.mergeRequests) {
        // An absent or empty source_branch does not filter; state and branch must both fit
        // otherwise.
        if ((state == "all" || mr.state == state) && (source.empty() || mr.source == source)) matching.push_back(&mr);
      }
      const bool byUpdate = valueOr(query, "order_by", "created_at") == "updated_at";
      sortBy<MemoryMergeRequest>(matching, query,
                                 [&](const MemoryMergeRequest& m) { return byUpdate ? m.updatedAt : m.createdAt; });
      std::vector<std::string> items;
      for (const MemoryMergeRequest* mr : pageOf(matching, query, ignoresPage_)) {
        items.push_back(mergeRequestJSON(p, *mr, false));
      }
      return RestResponse::json(200, listJSON(items));
    });
  });
  glab.route("GET", "projects/{id}/merge_requests/{iid}", [this](const RestRequest& request) {
    return withProject(request, 10, [&](Project& p, const std::string&) {
      const MemoryMergeRequest* mr = mergeRequestOf(p, std::atoll(request.params[1].c_str()));
      return mr != nullptr ? RestResponse::json(200, mergeRequestJSON(p, *mr, true)) : missing("Not found");
    });
  });
  glab.route("POST", "projects/{id}/merge_requests", [this](const RestRequest& request) {
    return withProject(request, 30, [&](Project& p, const std::string& user) {
      const auto body = bodyOf(request);
      // Without a readable object all three required members are named at once; with one, the loop
      // below names the first that is missing or empty, in this order.
      if (!body) return badRequest("source_branch is missing, target_branch is missing, title is missing");
      for (const char* key : {"source_branch", "target_branch", "title"}) {
        if (textMember(*body, key).value_or("").empty()) return badRequest(std::string(key) + " is missing");
      }
      MemoryMergeRequest mr;
      mr.source = *textMember(*body, "source_branch");
      mr.target = *textMember(*body, "target_branch");
      // The branch must exist in the bare repository, so the client has to push before it opens
      // the merge request.
      if (!branchHead(p, mr.source)) {
        return RestResponse::json(400, R"({"message":{"source_branch":["does not exist"]}})");
      }
      for (const MemoryMergeRequest& other : p.mergeRequests) {
        // Only an open merge request with the same two branches stands in the way; after a merge
        // or a close, a new one may be opened for them.
        if (other.state == "opened" && other.source == mr.source && other.target == mr.target) {
          std::string message = R"({"message":[)";
          appendJSONString(message, "Another open merge request already exists for this source branch: !" +
                                        std::to_string(other.iid));
          return RestResponse::json(409, message + "]}");
        }
      }
      mr.id = ++lastID_;
      mr.iid = ++p.lastMergeRequest;
      mr.title = *textMember(*body, "title");
      mr.description = textMember(*body, "description").value_or("");
      // The draft state follows from the "Draft:" prefix at creation. Afterwards it is the
      // separate flag that setDraft changes.
      mr.draft = mr.title.starts_with("Draft:");
      mr.author = user;
      mr.createdAt = mr.updatedAt = now();
      p.mergeRequests.push_back(mr);
      return RestResponse::json(201, mergeRequestJSON(p, p.mergeRequests.back(), true));
    });
  });
  glab.route("PUT", "projects/{id}/merge_requests/{iid}/merge", [this](const RestRequest& request) {
    return withProject(request, 30, [&](Project& p, const std::string&) {
      MemoryMergeRequest* mr = mergeRequestOf(p, std::atoll(request.params[1].c_str()));
      return mr != nullptr ? merge(p, *mr, request) : missing("Not found");
    });
  });

  // Branches, pipelines and jobs.
  glab.route("GET", "projects/{id}/repository/branches/{branch}", [this](const RestRequest& request) {
    return withProject(request, 10, [&](Project& p, const std::string&) {
      // A branch name with slashes arrives encoded, as in "feature%2Fx", and is decoded before git
      // is asked for it.
      const std::string name = percentDecoded(request.params[1]);
      const auto head = branchHead(p, name);
      if (!head) return missing("Branch Not Found");
      const std::string commit = Members().add("id", *head).add("short_id", head->substr(0, 8)).done();
      return RestResponse::json(200, Members()
                                         .add("name", name)
                                         .raw("commit", commit)
                                         .add("merged", false)
                                         .add("protected", false)
                                         .add("developers_can_push", false)
                                         .add("developers_can_merge", false)
                                         .add("can_push", true)
                                         .add("default", name == p.defaultBranch)
                                         .add("web_url", "https://" + p.host + "/" + p.path + "/-/tree/" + name)
                                         .done());
    });
  });
  // A file of the bare repository on a ref; the webhooks (a Maintainer's read), of which the fake has none.
  glab.route("GET", "projects/{id}/repository/files/{file}", [this](const RestRequest& request) {
    return withProject(request, 10, [&](Project& p, const std::string&) {
      const std::string file = percentDecoded(request.params[1]);
      const Query query = queryOf(request.query);
      const auto ref = query.find("ref");
      if (ref == query.end() || ref->second.empty()) return RestResponse::json(400, R"({"error":"ref is missing"})");
      // Asks git for "<ref>:<path>", for example "main:docs/a.md", which names an object only if
      // that path exists on that ref. Both come from the request, so the whole is quoted for the
      // shell.
      const auto object = gitAnswer(p.repository, "rev-parse --verify --quiet " + shellQuoted(ref->second + ":" + file));
      if (!object) return missing("File Not Found");
      const std::string name = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
      return RestResponse::json(200, Members().add("file_name", name).add("file_path", file).add("ref", ref->second).done());
    });
  });
  glab.route("GET", "projects/{id}/hooks", [this](const RestRequest& request) {
    return withProject(request, 40, [&](Project&, const std::string&) { return RestResponse::json(200, "[]"); });
  });
  glab.route("GET", "projects/{id}/pipelines", [this](const RestRequest& request) {
    return withProject(request, 10, [&](Project& p, const std::string&) {
      const Query query = queryOf(request.query);
      const std::string ref = valueOr(query, "ref", "");
      std::vector<const MemoryPipeline*> matching;
      for (const MemoryPipeline& pipeline : p.pipelines) {
        if (ref.empty() || pipeline.ref == ref) matching.push_back(&pipeline);
      }
      // With an empty key for each pipeline the comparison falls through to the id, so the list is
      // ordered by id, newest first by default.
      sortBy<MemoryPipeline>(matching, query, [](const MemoryPipeline&) { return std::string(); });
      std::vector<std::string> items;
      for (const MemoryPipeline* pipeline : pageOf(matching, query, ignoresPage_)) {
        items.push_back(pipelineJSON(p, *pipeline));
      }
      return RestResponse::json(200, listJSON(items));
    });
  });
  glab.route("GET", "projects/{id}/pipelines/{pipeline}/jobs", [this](const RestRequest& request) {
    return withProject(request, 10, [&](Project& p, const std::string&) {
      const std::int64_t id = std::atoll(request.params[1].c_str());
      for (const MemoryPipeline& pipeline : p.pipelines) {
        // Pipeline ids are unique over all projects, but only this project's list is searched, so
        // one that belongs elsewhere gives 404.
        if (pipeline.id != id) continue;
        std::vector<std::string> items;
        for (const MemoryJob& job : pageOf(pipeline.jobs, queryOf(request.query), ignoresPage_)) {
          items.push_back(jobJSON(p, pipeline, job));
        }
        return RestResponse::json(200, listJSON(items));
      }
      return missing("Not found");
    });
  });
}

namespace {

// Labels store no id; callers pass the label's position in the project, counted from 1. An empty
// description shows as null here but as an empty text in description_html.
std::string labelJSON(std::int64_t id, const MemoryLabel& label) {
  return Members()
      .add("id", static_cast<double>(id))
      .add("name", label.name)
      .add("description", label.description.empty() ? JSONValue(nullptr) : JSONValue(label.description))
      .add("description_html", label.description)
      .add("text_color", "#FFFFFF")
      .add("color", label.color)
      .add("subscribed", false)
      .add("priority", nullptr)
      .add("is_project_label", label.projectLabel)
      .done();
}

// A list with a single entry, as one level is kept for each kind of access. The description only
// tells levels from 40 up apart from lower ones.
std::string accessJSON(std::int64_t level) {
  return "[" + Members()
                   .add("id", 1.0)
                   .add("access_level", static_cast<double>(level))
                   .add("access_level_description", level >= 40 ? "Maintainers" : "Developers + Maintainers")
                   .done() +
         "]";
}

// As with labels, the id is the rule's position from 1, so it shifts when an earlier rule is
// deleted. Clients address a rule by its name instead.
std::string ruleJSON(std::int64_t id, const MemoryRule& rule) {
  return Members()
      .add("id", static_cast<double>(id))
      .add("name", rule.name)
      .raw("push_access_levels", accessJSON(rule.push))
      .raw("merge_access_levels", accessJSON(rule.merge))
      .add("allow_force_push", rule.forcePush)
      .add("code_owner_approval_required", false)
      .done();
}

}  // namespace

// Adds the label without the check for an equal name that the POST route makes, so a test can also
// set up labels that are not the project's own.
void InMemoryGitLab::addLabel(std::int64_t id, MemoryLabel label) {
  std::lock_guard guard(lock);
  project(id)->labels.push_back(std::move(label));
}

std::vector<MemoryLabel> InMemoryGitLab::labels(std::int64_t id) const {
  std::lock_guard guard(lock);
  return project(id)->labels;
}

void InMemoryGitLab::addRule(std::int64_t id, MemoryRule rule) {
  std::lock_guard guard(lock);
  project(id)->rules.push_back(std::move(rule));
}

std::vector<MemoryRule> InMemoryGitLab::rules(std::int64_t id) const {
  std::lock_guard guard(lock);
  return project(id)->rules;
}

void InMemoryGitLab::setDiscussionsMustResolve(std::int64_t id, bool must) {
  std::lock_guard guard(lock);
  project(id)->discussionsMustResolve = must;
}

// Reads the setting back, so a test can check what a PUT to the project changed.
bool InMemoryGitLab::pipelinesMustSucceed(std::int64_t id) const {
  std::lock_guard guard(lock);
  return project(id)->pipelinesMustSucceed;
}

bool InMemoryGitLab::discussionsMustResolve(std::int64_t id) const {
  std::lock_guard guard(lock);
  return project(id)->discussionsMustResolve;
}

// Faults are tried in the order in which they were added, and each is used for as many requests as
// its times says.
void InMemoryGitLab::fault(RestFault fault) {
  std::lock_guard guard(lock);
  faults_.push_back(std::move(fault));
}

// The highest number of requests that were inside withProject at the same time since the object
// was made. It never goes down.
int InMemoryGitLab::mostInFlight() const {
  std::lock_guard guard(lock);
  return mostInFlight_;
}

// Finds the first fault that fits the request and uses it up once. A fault fits by method, by the
// end of the path and by a text within the body. nullopt means "answer as usual". The lock must
// not be held by the caller.
std::optional<RestResponse> InMemoryGitLab::scripted(const RestRequest& request) {
  std::optional<RestFault> chosen;
  {
    std::lock_guard guard(lock);
    for (RestFault& fault : faults_) {
      if (fault.times <= 0 || fault.method != request.method || !request.path.ends_with(fault.pathEnd) ||
          request.body.find(fault.bodyHas) == std::string::npos) {
        continue;
      }
      // Lowered under the lock, so two requests arriving together cannot both take the last use.
      --fault.times;
      chosen = fault;
      break;
    }
  }
  if (!chosen) return std::nullopt;
  // Sleeps after the lock is released, on a copy of the fault, so other requests are answered
  // meanwhile.
  if (chosen->delay.count() > 0) std::this_thread::sleep_for(chosen->delay);
  // Status 0 marks a fault that only delays: after the sleep the request is answered as usual.
  if (chosen->response.status == 0) return std::nullopt;
  return chosen->response;
}

// Registers the routes that configure a project: labels, merge settings and protected branches.
// Reading labels needs level 10, creating them or reading rules 30, and changing settings or rules
// 40.
void InMemoryGitLab::installSetup(FakeGitLab& glab) {
  glab.route("GET", "projects/{id}/labels", [this](const RestRequest& request) {
    return withProject(request, 10, [&](Project& p, const std::string&) {
      std::vector<std::string> items;
      std::int64_t n = 0;
      std::vector<std::pair<std::int64_t, MemoryLabel>> numbered;
      // Numbers all labels before the page is cut, so an id does not depend on the page size: the
      // 21st label has id 21 on whichever page it appears.
      for (const MemoryLabel& label : p.labels) numbered.emplace_back(++n, label);
      for (const auto& [id, label] : pageOf(numbered, queryOf(request.query), ignoresPage_)) {
        items.push_back(labelJSON(id, label));
      }
      return RestResponse::json(200, listJSON(items));
    });
  });
  glab.route("POST", "projects/{id}/labels", [this](const RestRequest& request) {
    return withProject(request, 30, [&](Project& p, const std::string&) {
      const auto body = bodyOf(request);
      const auto name = body ? textMember(*body, "name") : std::nullopt;
      const auto color = body ? textMember(*body, "color") : std::nullopt;
      if (!name || name->empty()) return badRequest("name is missing");
      if (!color || color->empty()) return badRequest("color is missing");
      // Names are compared without regard to case, so "Bug" clashes with "bug". Labels that are
      // not the project's own do not clash.
      const std::string folded = quv::text::lowercased(*name);
      for (const MemoryLabel& label : p.labels) {
        if (label.projectLabel && quv::text::lowercased(label.name) == folded) {
          return RestResponse::message(409, "Label already exists");
        }
      }
      p.labels.push_back({*name, *color, textMember(*body, "description").value_or(""), true});
      // The new label is last, so the size of the list is the position the GET route will give it
      // as id.
      return RestResponse::json(201, labelJSON(static_cast<std::int64_t>(p.labels.size()), p.labels.back()));
    });
  });
  glab.route("PUT", "projects/{id}", [this](const RestRequest& request) {
    return withProject(request, 40, [&](Project& p, const std::string& user) {
      const auto body = bodyOf(request);
      if (!body) return badRequest("body is missing");
      // flagMember gives false for a missing key as well, so the key is looked for first;
      // otherwise a request that changes one setting would switch the other off.
      if (body->find("only_allow_merge_if_pipeline_succeeds") != nullptr) {
        p.pipelinesMustSucceed = flagMember(*body, "only_allow_merge_if_pipeline_succeeds");
      }
      if (body->find("only_allow_merge_if_all_discussions_are_resolved") != nullptr) {
        p.discussionsMustResolve = flagMember(*body, "only_allow_merge_if_all_discussions_are_resolved");
      }
      return RestResponse::json(200, projectJSON(p, user));
    });
  });
  glab.route("GET", "projects/{id}/protected_branches", [this](const RestRequest& request) {
    return withProject(request, 30, [&](Project& p, const std::string&) {
      std::vector<std::pair<std::int64_t, MemoryRule>> numbered;
      std::int64_t n = 0;
      for (const MemoryRule& rule : p.rules) numbered.emplace_back(++n, rule);
      std::vector<std::string> items;
      for (const auto& [id, rule] : pageOf(numbered, queryOf(request.query), ignoresPage_)) {
        items.push_back(ruleJSON(id, rule));
      }
      return RestResponse::json(200, listJSON(items));
    });
  });
  glab.route("DELETE", "projects/{id}/protected_branches/{name}", [this](const RestRequest& request) {
    return withProject(request, 40, [&](Project& p, const std::string&) {
      const std::string name = percentDecoded(request.params[1]);
      const auto found = std::ranges::find(p.rules, name, &MemoryRule::name);
      if (found == p.rules.end()) return missing("Not found");
      p.rules.erase(found);
      return RestResponse::json(204, "");
    });
  });
  glab.route("POST", "projects/{id}/protected_branches", [this](const RestRequest& request) {
    return withProject(request, 40, [&](Project& p, const std::string&) {
      const auto body = bodyOf(request);
      const auto name = body ? textMember(*body, "name") : std::nullopt;
      if (!name || name->empty()) return badRequest("name is missing");
      // An existing rule is not changed by a POST. A client that wants other levels has to delete
      // the rule and create it again.
      if (std::ranges::find(p.rules, *name, &MemoryRule::name) != p.rules.end()) {
        return RestResponse::message(409, "Protected branch '" + *name + "' already exists");
      }
      auto level = [&](std::string_view key) {
        const auto text = textMember(*body, key);
        // A level may be sent as a number or as text; a missing one is 40.
        return text ? std::atoll(text->c_str()) : 40;
      };
      p.rules.push_back({*name, flagMember(*body, "allow_force_push"), level("push_access_level"),
                         level("merge_access_level")});
      return RestResponse::json(201, ruleJSON(static_cast<std::int64_t>(p.rules.size()), p.rules.back()));
    });
  });
}

std::int64_t InMemoryGitLab::addGroup(MemoryGroup group) {
  std::lock_guard guard(lock);
  // Replaces any id the caller set. Group ids start at 1001, and the POST route for groups uses
  // the same formula, so both ways of adding a group count on together.
  group.id = static_cast<std::int64_t>(groups_.size()) + 1001;
  groups_.push_back(std::move(group));
  return groups_.back().id;
}

std::vector<MemoryGroup> InMemoryGitLab::groups() const {
  std::lock_guard guard(lock);
  return groups_;
}

// Replaces the user's rights. A user never named here has the defaults of MemoryUserRights.
void InMemoryGitLab::setUserRights(const std::string& user, MemoryUserRights rights) {
  std::lock_guard guard(lock);
  rights_[user] = rights;
}

// Applies to projects created over REST from now on, whatever visibility the request asks for.
void InMemoryGitLab::setCreatedVisibility(std::string visibility) {
  std::lock_guard guard(lock);
  createdVisibility_ = std::move(visibility);
}

std::map<std::string, std::string> InMemoryGitLab::variables(std::int64_t id) const {
  std::lock_guard guard(lock);
  return project(id)->variables;
}

namespace {

// Name and path are both the last segment of the full path. parent_id only tells whether there is
// a parent: null for a top-level group and 0 for a nested one.
std::string groupJSON(const MemoryGroup& g) {
  const std::string name = g.fullPath.substr(g.fullPath.rfind('/') + 1);
  const std::size_t slash = g.fullPath.rfind('/');
  return Members()
      .add("id", static_cast<double>(g.id))
      .add("web_url", "https://" + g.host + "/groups/" + g.fullPath)
      .add("name", name)
      .add("path", name)
      .add("visibility", "private")
      .add("project_creation_level", g.projectCreationLevel)
      .add("subgroup_creation_level", g.subgroupCreationLevel)
      .add("full_name", g.fullPath)
      .add("full_path", g.fullPath)
      .add("parent_id", slash == std::string::npos ? JSONValue(nullptr) : JSONValue(0.0))
      .done();
}

std::string variableJSON(const std::string& key, const std::string& value) {
  return Members()
      .add("variable_type", "env_var")
      .add("key", key)
      .add("value", value)
      .add("protected", false)
      .add("masked", false)
      .add("raw", true)
      .add("environment_scope", "*")
      .add("description", nullptr)
      .done();
}

}  // namespace

// Registers the routes for finding or making a place for a project, creating it there, and setting
// its variables. Those for groups and for POST projects have no project to look up, so they try
// the faults and check the user themselves, both before they take the lock.
void InMemoryGitLab::installNewProject(FakeGitLab& glab) {
  // A user's namespace id: the id GET user gives, unless the rights name another.
  const auto namespaceOf = [](const std::string& user) {
    // The same formula as in userJSON; if one changes, the other must too, or a client that sends
    // the id it was given as namespace_id would get a 404.
    return static_cast<std::int64_t>(std::hash<std::string>()(user) % 100000 + 1);
  };
  glab.route("GET", "groups", [this](const RestRequest& request) {
    if (auto answer = scripted(request)) return *answer;
    const auto user = glab_.userOn(request.host);
    if (!user) return RestResponse::message(401, "401 Unauthorized");
    const Query query = queryOf(request.query);
    const std::int64_t least = numberOr(query, "min_access_level", 10);
    std::lock_guard guard(lock);
    std::vector<const MemoryGroup*> matching;
    for (const MemoryGroup& g : groups_) {
      const auto member = g.members.find(*user);
      // Lists only groups on this host in which the user is a member with at least the level asked
      // for; without min_access_level that is 10.
      if (g.host == request.host && member != g.members.end() && member->second >= least) matching.push_back(&g);
    }
    std::stable_sort(matching.begin(), matching.end(),
                     [](const MemoryGroup* a, const MemoryGroup* b) { return a->fullPath < b->fullPath; });
    std::vector<std::string> items;
    for (const MemoryGroup* g : pageOf(matching, query, ignoresPage_)) items.push_back(groupJSON(*g));
    return RestResponse::json(200, listJSON(items));
  });
  glab.route("GET", "groups/{id}", [this](const RestRequest& request) {
    if (auto answer = scripted(request)) return *answer;
    const auto user = glab_.userOn(request.host);
    if (!user) return RestResponse::message(401, "401 Unauthorized");
    const std::string key = percentDecoded(request.params.at(0));
    std::lock_guard guard(lock);
    for (const MemoryGroup& g : groups_) {
      // A group the user is not a member of answers 404, as a hidden project does. The key may be
      // the id or the encoded full path.
      if (g.host == request.host && (g.fullPath == key || std::to_string(g.id) == key) && g.members.contains(*user)) {
        return RestResponse::json(200, groupJSON(g));
      }
    }
    return missing("Group Not Found");
  });
  glab.route("POST", "groups", [this](const RestRequest& request) {
    if (auto answer = scripted(request)) return *answer;
    const auto user = glab_.userOn(request.host);
    if (!user) return RestResponse::message(401, "401 Unauthorized");
    const auto body = bodyOf(request);
    const auto path = body ? textMember(*body, "path") : std::nullopt;
    if (!path || path->empty()) return badRequest("path is missing");
    // Reached only with a path, and so only with a readable body.
    const auto parent = textMember(*body, "parent_id");
    std::lock_guard guard(lock);
    std::string full = *path;
    // Below a parent the user's level there decides, and it must be 40 or more; the right to
    // create groups is asked only for a top-level group. The new path is the parent's full path
    // and the given one, as in "team/tools".
    if (parent) {
      const auto it = std::ranges::find_if(groups_, [&](const MemoryGroup& g) { return std::to_string(g.id) == *parent; });
      if (it == groups_.end()) return missing("Group Not Found");
      const auto level = it->members.find(*user);
      if (level == it->members.end() || level->second < 40) return RestResponse::message(403, "403 Forbidden");
      full = it->fullPath + "/" + *path;
    } else if (rights_.contains(*user) && !rights_.at(*user).canCreateGroup) {
      return RestResponse::message(403, "403 Forbidden");
    }
    for (const MemoryGroup& g : groups_) {
      if (g.host == request.host && g.fullPath == full) return badRequest("Failed to save group {:path=>[\"has already been taken\"]}");
    }
    // The creator is the group's only member, with level 50, and so can go on to create projects
    // and subgroups in it.
    MemoryGroup made{.id = static_cast<std::int64_t>(groups_.size()) + 1001, .host = request.host, .fullPath = full,
                     .members = {{*user, 50}}};
    groups_.push_back(made);
    return RestResponse::json(201, groupJSON(made));
  });
  glab.route("POST", "projects", [this, namespaceOf](const RestRequest& request) {
    if (auto answer = scripted(request)) return *answer;
    const auto user = glab_.userOn(request.host);
    if (!user) return RestResponse::message(401, "401 Unauthorized");
    const auto body = bodyOf(request);
    const auto path = body ? textMember(*body, "path") : std::nullopt;
    const auto ns = body ? textMember(*body, "namespace_id") : std::nullopt;
    if (!path || path->empty()) return badRequest("path is missing");
    std::lock_guard guard(lock);
    const MemoryUserRights rights = rights_.contains(*user) ? rights_.at(*user) : MemoryUserRights{};
    // The user's own namespace: the one a test has set, or else the id worked out from the name.
    const std::int64_t personal = rights.namespaceID != 0 ? rights.namespaceID : namespaceOf(*user);
    std::string prefix;
    MemberAccess access{50, 0};
    // Without a namespace_id, or with the user's own, the project goes below the user's name; any
    // other id must be that of a group.
    if (!ns || *ns == std::to_string(personal)) {
      if (!rights.canCreateProject) return RestResponse::message(403, "403 Forbidden");
      prefix = *user;
    } else {
      const auto it = std::ranges::find_if(groups_, [&](const MemoryGroup& g) { return std::to_string(g.id) == *ns; });
      if (it == groups_.end()) return missing("Namespace Not Found");
      const auto level = it->members.find(*user);
      // A group that lets developers create projects asks for 30, others for 40. "noone" is
      // refused below at any level, so even a member with 50 gets a 403.
      const std::int64_t needed = it->projectCreationLevel == "developer" ? 30 : 40;
      if (level == it->members.end() || level->second < needed || it->projectCreationLevel == "noone") {
        return RestResponse::message(403, "403 Forbidden");
      }
      prefix = it->fullPath;
      // The creator's access comes through the group here, with the level held there, instead of
      // the direct 50 on a project of one's own.
      access = {0, level->second};
    }
    const std::string full = prefix + "/" + *path;
    for (const Project& p : projects_) {
      if (p.host == request.host && p.path == full) {
        return badRequest("Failed to save project {:path=>[\"has already been taken\"]}");
      }
    }
    // The form that expects the lock to be held, as it has been since the checks; letting go in
    // between would allow two requests to create the same path.
    const std::int64_t id = addProjectLocked(request.host, full, {{*user, access}}, "main");
    Project* made = project(id);
    // Makes projectJSON show a null default branch until the first push to it, as the repository
    // is still empty.
    made->madeByPost = true;
    made->visibility = createdVisibility_;
    return RestResponse::json(201, projectJSON(*made, *user));
  });
  glab.route("GET", "projects/{id}/variables/{key}", [this](const RestRequest& request) {
    return withProject(request, 40, [&](Project& p, const std::string&) {
      const std::string key = percentDecoded(request.params.at(1));
      const auto it = p.variables.find(key);
      // Variables need level 40 even to be read. A missing one is a 404, by which a client can
      // tell whether it has to be created.
      if (it == p.variables.end()) return missing("Variable Not Found");
      return RestResponse::json(200, variableJSON(it->first, it->second));
    });
  });
  glab.route("POST", "projects/{id}/variables", [this](const RestRequest& request) {
    return withProject(request, 40, [&](Project& p, const std::string&) {
      const auto body = bodyOf(request);
      const auto key = body ? textMember(*body, "key") : std::nullopt;
      if (!key || key->empty()) return badRequest("key is missing");
      // An existing variable is not overwritten by a POST; the answer is 400 and the old value
      // stays.
      if (p.variables.contains(*key)) {
        return RestResponse::json(400, R"({"message":{"key":[")" + *key + R"( has already been taken"]}})");
      }
      // A missing value is stored as an empty text, not refused.
      p.variables[*key] = textMember(*body, "value").value_or("");
      return RestResponse::json(201, variableJSON(*key, p.variables[*key]));
    });
  });
}

}  // namespace quv::test
