// The issue and comment operations of GitLabClient.
#include <set>

#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_client_calls.h"
#include "engine/workflow/gitlab/gitlab_record_reading.h"

namespace quv::workflow::gitlab {
using calls::badOutput;
using calls::sending;

namespace {

// The comments are read this many to a page.
constexpr std::int64_t notesPerPage = 100;
// More pages than this are taken as a server that never ends the list.
constexpr std::int64_t notesPageLimit = 1000;

// The one member of a comment answer this client reads.
struct NoteAnswer {
  // Optional, so that an answer without an id still decodes and note() can refuse it with a text
  // of its own.
  std::optional<std::int64_t> id;
  static std::optional<NoteAnswer> decode(const JV& value) {
    return reading::record<NoteAnswer>(value, [](JVFields& fields) { return NoteAnswer{fields.optionalInteger("id")}; });
  }
};

}  // namespace

std::expected<GitLabClient::Issue, Failure> GitLabClient::read(std::int64_t iid) const {
  auto issue = api<Issue>({prefix() + "/issues/" + std::to_string(iid)});
  // Asking for issue 5 and getting issue 7 is badOutput, while a failure of the run itself passes
  // through unchanged.
  if (issue && issue->iid != iid) return std::unexpected(badOutput(texts::issueMismatch(iid, issue->iid)));
  return issue;
}

std::expected<std::int64_t, Failure> GitLabClient::latestIID() const {
  // One entry per page, newest creation first, leaves a single issue to decode, and state=all lets
  // a closed one count.
  auto newest = api<std::vector<Issue>>({prefix() + "/issues?per_page=1&order_by=created_at&sort=desc&state=all"});
  if (!newest) return std::unexpected(std::move(newest.error()));
  return newest->empty() ? 0 : newest->front().iid;
}

std::expected<GitLabClient::Issue, Failure> GitLabClient::create(const std::string& title, const std::string& body,
                                                                 const std::vector<std::string>& labels) const {
  // The labels travel as one text, {"bug","ui"} as "bug,ui"; with no labels the member is still
  // sent, as an empty text.
  return api<Issue>(sending("POST", prefix() + "/issues"),
                    json({{"description", body}, {"labels", calls::joined(labels)}, {"title", title}}));
}

std::expected<GitLabClient::Issue, Failure> GitLabClient::update(std::int64_t iid, const Update& change) const {
  // A change with nothing set is not held back: it goes out as a PUT with the body "{}".
  return api<Issue>(sending("PUT", prefix() + "/issues/" + std::to_string(iid)), updateBody(change));
}

std::expected<std::int64_t, Failure> GitLabClient::note(std::int64_t iid, const std::string& body) const {
  auto made = api<NoteAnswer>(sending("POST", prefix() + "/issues/" + std::to_string(iid) + "/notes"),
                              json({{"body", body}}));
  if (!made) return std::unexpected(std::move(made.error()));
  // An id below 1 is refused like a missing one, so callers get a positive id. The POST has been
  // answered by then, so sending again after this failure may add the comment twice.
  if (!made->id || *made->id < 1) return std::unexpected(badOutput(std::string(texts::noteWithoutID)));
  return *made->id;
}

std::expected<std::vector<GitLabClient::Note>, Failure> GitLabClient::notes(std::int64_t iid) const {
  // Only the page number changes between requests. Ascending creation order keeps the pages in
  // sequence, and a comment written during the reading lands at the end.
  const std::string base = prefix() + "/issues/" + std::to_string(iid) +
                           "/notes?sort=asc&order_by=created_at&per_page=" + std::to_string(notesPerPage) + "&page=";
  std::vector<Note> all;
  std::set<std::int64_t> seen;
  // The first page with fewer than 100 comments ends the loop: 250 comments take pages of 100, 100
  // and 50, while 200 take two full pages and an empty third.
  for (std::int64_t page = 1;; ++page) {
    // Page 1000 is the last one asked for, so a list that fills it fails, even if it would have
    // ended there. On failure the comments gathered so far are dropped.
    if (page > notesPageLimit) return std::unexpected(badOutput(std::string(texts::notesEndless)));
    auto notes = api<std::vector<Note>>({base + std::to_string(page)});
    if (!notes) return std::unexpected(std::move(notes.error()));
    // A server that ignores the page number gives the first page again: no list ends that way.
    for (const Note& note : *notes) {
      // The set spans all pages, so an id that comes twice fails the reading whether it repeats
      // within one page or across two.
      if (!seen.insert(note.id).second) return std::unexpected(badOutput(std::string(texts::notesEndless)));
    }
    const bool last = static_cast<std::int64_t>(notes->size()) < notesPerPage;
    all.insert(all.end(), std::make_move_iterator(notes->begin()), std::make_move_iterator(notes->end()));
    if (last) return all;
  }
}

std::expected<GitLabClient::MergeRequest, Failure> GitLabClient::mergeRequest(std::int64_t iid) const {
  auto request = api<MergeRequest>({prefix() + "/merge_requests/" + std::to_string(iid)});
  // The check needs a decoded answer; without one, the error of api() is returned as it is.
  if (request && request->iid != iid) {
    return std::unexpected(badOutput(texts::mergeRequestMismatch(iid, request->iid)));
  }
  return request;
}

}  // namespace quv::workflow::gitlab
