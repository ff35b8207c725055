/*
 * Makes one complete CLI call: it prepares a private folder, the system prompt file, the
 * environment and the arguments, hands them to run(), and reads the collected output as a single
 * JSON document. The folder lives until the function returns, so the prompt file is there for the
 * whole run. Failures at each step come back as a WrapperError, and the CLI's own error texts go
 * through error() for the common wording.
 */
#include "engine/agentcli/claude_one_shot.h"

#include "engine/agentcli/claude_probes.h"
#include "engine/agentcli/private_folder.h"
#include "engine/agentcli/wrapper_transcript.h"
#include "engine/base/saturating.h"
#include "engine/base/text.h"
#include "engine/json/json_members.h"

namespace quv::claude_cli {

namespace {

// A token count: a whole number in the 64-bit range, else 0.
std::int64_t tokens(const JSONValue& usage, std::string_view key) {
  return json_members::intMember(usage, key).value_or(0);
}

Usage usageOf(const JSONValue& answer) {
  Usage usage;
  if (const JSONValue* counts = answer.find("usage"); counts && counts->isObject()) {
    // Input of 100, cache reads of 2000 and cache creation of 300 give 2400 input tokens. The sums
    // stop at the limit of the type instead of overflowing.
    usage.inputTokens =
        saturatingAdd(saturatingAdd(tokens(*counts, "input_tokens"), tokens(*counts, "cache_read_input_tokens")),
                      tokens(*counts, "cache_creation_input_tokens"));
    usage.outputTokens = tokens(*counts, "output_tokens");
  }
  // A cost of zero or less is left unset, so it reads as not reported rather than as free.
  if (auto cost = json_members::numberMember(answer, "total_cost_usd"); cost && *cost > 0) usage.costUSD = cost;
  return usage;
}

}  // namespace

std::expected<OneShotAnswer, WrapperError> runOnce(const ClaudeLaunch& launch, const ModelRequest& request,
                                                   double timeoutSeconds, std::stop_token stop) {
  auto folder = PrivateFolder::make();
  if (!folder) return std::unexpected(folder.error());
  const auto systemFile = folder->path() / "system.md";
  // Written even without a system text, because the arguments name the file in either case.
  if (auto written = writePrivate(request.system.value_or(""), systemFile); !written) {
    return std::unexpected(written.error());
  }
  auto env = isolatedEnvironment(folder->path(), launch.environment);
  if (!env) return std::unexpected(WrapperError{env.error().describe()});
  for (const auto& [name, value] : quietEnv()) (*env)[name] = value;

  auto args = oneShotArgs();
  args.insert(args.end(), {"--system-prompt-file", systemFile.string()});
  for (auto& effort : effortArgs(request.reasoning)) args.push_back(std::move(effort));
  args = withModel(std::move(args), launch.alias);

  // The program works in the launch's directory, not in the private folder, which is why the
  // prompt file is passed by its full path.
  auto ran = run(launch.path, args, *env, launch.directory, wrapper_transcript::firstInput(request.messages),
                 timeoutSeconds, stop);
  if (!ran) return std::unexpected(ran.error());
  // The output decides, not the exit status: a program that exits with 1 but prints an error
  // object has its own text reported, and the status is shown only when nothing could be parsed.
  auto answer = JSONValue::parse(text::repairUTF8(ran->output));
  if (!answer)
    return std::unexpected(WrapperError{"claude wrapper: no answer (exit " + std::to_string(ran->status) + ")"});
  // Valid JSON that is no object, such as a bare number, counts as an empty answer with no usage.
  if (!answer->isObject()) return OneShotAnswer{};
  if (json_members::boolMember(*answer, "is_error") == true) {
    return std::unexpected(error(json_members::stringMember(*answer, "result").value_or("error")));
  }
  return OneShotAnswer{json_members::stringMember(*answer, "result").value_or(""), usageOf(*answer)};
}

}  // namespace quv::claude_cli
