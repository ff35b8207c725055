/*
 * Builds the argument list, runs it through the given runner and decodes standard output as JSON.
 * The steps go from the outside in: a runner failure first, then the exit status, then the
 * answer's text.
 */
#include "engine/workflow/gitlab/gitlab_api.h"

#include "engine/workflow/gitlab/gitlab_classify.h"
#include "engine/workflow/gitlab/gitlab_texts.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::gitlab {

std::vector<std::string> apiCommand(const std::vector<std::string>& args, const std::optional<std::string>& host) {
  std::vector<std::string> argv = {"api"};
  if (host && !host->empty()) {
    argv.push_back("--hostname");
    argv.push_back(*host);
  }
  // The caller's arguments come last, after the host option, in their own order.
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

Failure notJSON() { return Failure{Code::badOutput, std::string(texts::apiNotJSON), 0}; }

std::expected<JV, Failure> apiValue(const Runner& runner, const std::vector<std::string>& args,
                                    const std::optional<std::string>& host, const std::optional<std::string>& input,
                                    const std::optional<std::filesystem::path>& directory, std::stop_token stop) {
  auto out = runner(apiCommand(args, host), input, directory, std::move(stop));
  if (!out) return std::unexpected(std::move(out.error()));
  // Output is decoded only after a zero status; otherwise both streams go to classify, since the
  // reason may be in either.
  if (out->status != 0) return std::unexpected(classify(out->err, out->out));
  auto value = JSONV::decode(out->out);
  if (!value) return std::unexpected(notJSON());
  return *std::move(value);
}

}  // namespace quv::workflow::gitlab
