// Run traces: where a folder's traces go, the user they name, and a run's trace from its provisional root span
// (exported as the run starts, so that a run shows even when the app ends during it) to its final export.
#include <future>

#include <QtCore/QPointer>

#include "app/model/app_model.h"
#include "core/status/git_tool.h"
#include "engine/account/quv_account.h"

namespace quv::app {
namespace {

// The account's trace relay, with an access token asked for anew on every export.
OTLPExporter relayExporter(const std::shared_ptr<QuvAccount>& account, const std::string& version) {
  const std::string apiURL = account ? account->server.apiURL : std::string();
  return OTLPExporter::relay(apiURL, version, OTLPExporter::defaultHTTP(),
                             [account]() -> std::optional<std::string> {
                               if (!account) return std::nullopt;
                               auto token = account->accessToken();
                               if (!token) return std::nullopt;
                               return std::move(*token);
                             });
}

}  // namespace

LangfuseKeys& AppModel::langfuseKeys() {
  if (!langfuseKeys_) langfuseKeys_.emplace(keyStore(), env_.environment);
  return *langfuseKeys_;
}

TelemetryRoute AppModel::telemetryRoute(const std::optional<std::string>& folder) {
  return TelemetryRoute::resolve(topics_.account->accountServerID(), *settings(folder), langfuseKeys());
}

TraceIdentity AppModel::telemetryIdentity(const TelemetryConfig& config, const std::optional<std::string>& folder) {
  std::optional<std::string> email;
  if (folder) {
    auto known = s_.gitEmails.find(*folder);
    if (known == s_.gitEmails.end()) {
      // At most once per folder, and git is given a few seconds at most.
      known = s_.gitEmails
                  .emplace(*folder, telemetry_identity::gitEmail(git_tool::path(env_.clock->monotonic()), *folder,
                                                                  telemetry_identity::gitTimeout, env_.environment))
                  .first;
    }
    email = known->second;
  }
  return telemetry_identity::resolve(config, email);
}

RunTracing AppModel::startTracing(const SessionMeta& meta, const std::string& prompt,
                                  const std::function<void(std::string)>& notice) {
  RunTracing tracing;
  const TelemetryRoute route = telemetryRoute(meta.cwd);
  if (std::holds_alternative<TelemetryRoute::Relay>(route.value)) {
    tracing.exporter = relayExporter(topics_.account->signedInAccount(), version_);
    tracing.trace = std::make_shared<RunTrace>(meta.id, prompt, TraceOptions::relay(), env_.clock.get());
    const auto shown = env_.preferences->store().boolean(telemetry_text::personalNoticeKey);
    if (topics_.account->accountServerID() == "personal" && !shown.value_or(false)) {
      env_.preferences->setBoolean(telemetry_text::personalNoticeKey, true);
      notice(std::string(telemetry_text::personalNotice));
    }
  } else if (const auto* langfuse = std::get_if<TelemetryRoute::Langfuse>(&route.value)) {
    tracing.exporter = OTLPExporter::langfuse(langfuse->host, langfuse->publicKey, langfuse->secretKey, version_,
                                              OTLPExporter::defaultHTTP());
    const TraceIdentity identity = telemetryIdentity(langfuse->config, meta.cwd);
    tracing.trace = std::make_shared<RunTrace>(meta.id, prompt, TraceOptions::langfuse(langfuse->config, identity, meta.cwd),
                                               env_.clock.get());
  } else {
    return tracing;
  }
  auto done = std::make_shared<std::promise<void>>();
  tracing.provisional = done->get_future().share();
  // A job the pool drops unrun breaks the promise, which ends the wait just the same.
  env_.workers->submit([exporter = *tracing.exporter, span = tracing.trace->provisional(),
                        done](std::stop_token quitting) {
    (void)exporter.exportSpans({span}, quitting);
    done->set_value();
  });
  return tracing;
}

void AppModel::exportTrace(const RunTracing& tracing) {
  if (!tracing.trace || !tracing.exporter) return;
  QPointer<AppModel> self(this);
  WorkerPool* workers = env_.workers.get();
  tracing.trace->attach([self, workers, exporter = *tracing.exporter,
                         provisional = tracing.provisional](std::vector<TraceSpan> spans) {
    workers->submit([self, exporter, provisional, spans = std::move(spans)](std::stop_token quitting) {
      if (provisional.valid()) provisional.wait();
      const bool ok = exporter.exportSpans(spans, quitting);
      const auto count = static_cast<std::int64_t>(spans.size());
      postToMain([self, count, ok] {
        if (!self) return;
        const WallTime now = self->env().clock->now();
        self->state().telemetryStats.modify([&](TelemetryStats& stats) { stats.record(count, ok, now); });
      });
    });
  });
  tracing.trace->flush();
}

}  // namespace quv::app
