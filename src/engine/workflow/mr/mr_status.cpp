/*
 * Reads the open merge requests or a single one and returns them as JSON text, with iid 0 or below
 * selecting the list. A failed read returns before any text is made, its cause worded by
 * summaryOf.
 */
#include "engine/workflow/mr/mr_status.h"

#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/mr/mr_json.h"

namespace quv::workflow::WorkflowMR {

std::expected<std::string, MRFailure> status(const gitlab::MRPlatform& platform, std::int64_t iid) {
  JObject out;
  if (iid < 1) {
    const auto open = platform.mergeRequests("opened");
    if (!open) return std::unexpected(MRFailure{"quv: 열린 merge request를 읽지 못했다: " + summaryOf(open.error())});
    out.set("mode", "list");
    // With nothing open the key is absent, not an empty array, so readers must take a missing key
    // as no requests.
    if (!open->empty()) {
      JArray items;
      items.reserve(open->size());
      for (const gitlab::GitLabMRDetail& request : *open) items.push_back(mrJSON(request));
      out.set("merge_requests", std::move(items));
    }
  } else {
    const auto shown = platform.mergeRequestDetail(iid);
    if (!shown) {
      return std::unexpected(
          MRFailure{"quv: merge request !" + std::to_string(iid) + "를 읽지 못했다: " + summaryOf(shown.error())});
    }
    out.set("mode", "show");
    out.set("merge_request", mrJSON(*shown));
  }
  return JSONIndent::pretty(out);
}

}  // namespace quv::workflow::WorkflowMR
