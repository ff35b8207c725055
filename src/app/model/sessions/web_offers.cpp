// Pages a session's tool calls produced, offered for its browser pane: asked once per session and address,
// reloaded when the page already shows it, and opened in the session's page when the user accepts.
#include "app/model/app_model.h"
#include "core/settings/app_preferences.h"

namespace quv::app {

void AppModel::offerWebPage(const std::string& id, const std::string& folder, const std::string& tool,
                            const JSONValue& input, const ToolOutput& output) {
  QUV_REQUIRE_MAIN_THREAD();
  const auto offer = web_preview::offer(tool, input, output, folder);
  if (!offer) return;
  BrowserPages* browsers = env_.browsers.get();
  const std::optional<std::string> showing = browsers ? browsers->showing(id) : std::nullopt;
  switch (s_.webOffers.action(*offer, id, showing)) {
    case WebOfferLog::Action::ask:
      s_.webOffer = PendingWebOffer{*offer, id, folder};
      break;
    case WebOfferLog::Action::reload:
      if (browsers) browsers->reload(id);
      break;
    case WebOfferLog::Action::skip:
      break;
  }
}

void AppModel::openWebOffer() {
  QUV_REQUIRE_MAIN_THREAD();
  const std::optional<PendingWebOffer> pending = *s_.webOffer;
  if (!pending) return;
  s_.webOffer = std::nullopt;
  if (env_.browsers) env_.browsers->page(pending->sessionID, pending->folder).load(pending->offer.url);
  env_.preferences->setBoolean(app_preferences::browserVisibleKey, true);
}

}  // namespace quv::app
