// The labels action's GitLab calls, over the client's "glab api": the label listing, page by page, and the
// creation of one label.
#include "engine/workflow/gitlab/gitlab_client_calls.h"
#include "engine/workflow/gitlab/gitlab_record_reading.h"
#include "engine/workflow/setup/setup_labels.h"

namespace quv::workflow::WorkflowSetupLabels {
namespace {

using gitlab::Failure;
namespace reading = gitlab::reading;

constexpr std::size_t kPage = 100;
constexpr int kPages = 100;

// One label of GitLab's answer; null counts as absent.
struct APILabel {
  std::optional<std::string> name;  // required of a listed label; a creation's answer without one is refused
  std::optional<std::string> color;
  std::optional<std::string> description;
  std::optional<bool> projectLabel;
  static std::optional<APILabel> decode(const JV& value) {
    return reading::record<APILabel>(value, [](JVFields& fields) {
      return APILabel{fields.optionalString("name"), fields.optionalString("color"), fields.optionalString("description"),
                      fields.optionalBoolean("is_project_label")};
    });
  }
};

}  // namespace

std::expected<std::vector<Existing>, Failure> listLabels(const gitlab::GitLabClient& client) {
  std::vector<Existing> out;
  for (int page = 1; page <= kPages; ++page) {
    auto answer = client.api<std::vector<APILabel>>(
        {client.prefix() + "/labels?per_page=100&include_ancestor_groups=true&page=" + std::to_string(page)});
    if (!answer) return std::unexpected(std::move(answer.error()));
    for (APILabel& label : *answer) {
      if (!label.name) return std::unexpected(gitlab::notJSON());
      out.push_back({std::move(*label.name), label.color.value_or(""), label.description.value_or(""),
                     label.projectLabel != true});
    }
    if (answer->size() < kPage) return out;
  }
  return std::unexpected(gitlab::calls::badOutput("라벨이 10000개를 넘어 다 읽지 못했다"));
}

std::expected<void, Failure> createLabel(const gitlab::GitLabClient& client, const Label& label) {
  const std::string body =
      gitlab::GitLabClient::json({{"color", label.color}, {"description", label.description}, {"name", label.name}});
  auto answer = client.api<APILabel>(gitlab::calls::sending("POST", client.prefix() + "/labels"), body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->name || answer->name->empty()) return std::unexpected(gitlab::calls::badOutput("라벨 응답에 name이 없다"));
  return {};
}

}  // namespace quv::workflow::WorkflowSetupLabels
