// Pages a run's tool calls produce: offered once per session and address, reloaded when the session's page
// shows them already, and opened in the offer's own session's page when accepted.
#include <gtest/gtest.h>

#include "../send_rig.h"
#include "core/settings/app_preferences.h"
#include "support/app/fake_panes.h"

namespace quv::app {
namespace {

using test::SendRig;

// A send rig whose page service is the fake. The environment owns the fake and the rig keeps a
// plain pointer to it, so tests can look at its pages after the move.
struct OfferRig : SendRig {
  test::FakeBrowserPages* browsers = nullptr;
  int calls = 0;
  OfferRig() {
    auto made = std::make_unique<test::FakeBrowserPages>();
    browsers = made.get();
    f.t->env.browsers = std::move(made);
  }
  // One finished Write of the file in the running session.
  void write(const std::string& file) {
    // Each write gets a new call id, "t1" and then "t2", shared by its started and finished
    // events, so two writes of one file are two separate calls.
    const std::string call = "t" + std::to_string(++calls);
    JSONObject input;
    input["file_path"] = JSONValue(file);
    input["content"] = JSONValue("<html></html>");
    feed({EngineEvent{EngineEvent::ToolStarted{call, "Write", JSONValue(std::move(input))}},
          EngineEvent{EngineEvent::ToolFinished{call, ToolOutput{"written", false, {}}}}});
  }
  // nullopt means the flag was never stored, which differs from a stored false.
  std::optional<JSONValue> paneFlag() const { return f.t->env.preferences->value(app_preferences::browserVisibleKey); }
};

TEST(WebOffers, AWrittenPageIsAskedOnceThenReloadedWhileShown) {
  OfferRig r;
  ASSERT_TRUE(r.model().send("make a page"));
  ASSERT_TRUE(r.started());
  r.write("index.html");
  ASSERT_TRUE(*r.f.s().webOffer);
  // The outer star unwraps the optional inside the observed field. The offer is copied because its
  // address is needed after the field is cleared below.
  const PendingWebOffer offer = **r.f.s().webOffer;
  EXPECT_EQ(offer.sessionID, r.id);
  EXPECT_EQ(offer.folder, r.meta().cwd);
  EXPECT_EQ(offer.offer.label, "index.html");
  EXPECT_EQ(offer.offer.url, "file://" + r.meta().cwd + "/index.html");

  // Only the pending offer is cleared here. The second write of index.html still offers nothing,
  // so the record of asked addresses does not depend on the banner.
  r.f.s().webOffer = std::nullopt;  // the banner withdrew it
  r.write("index.html");
  EXPECT_EQ(*r.f.s().webOffer, std::nullopt) << "asked before";
  r.write("notes.txt");
  EXPECT_EQ(*r.f.s().webOffer, std::nullopt) << "no page";

  // The earlier writes ran before this load, so the single reload counted below belongs to the
  // write that follows it.
  r.browsers->page(r.id, r.meta().cwd).load(offer.offer.url);
  r.write("index.html");
  EXPECT_EQ(*r.f.s().webOffer, std::nullopt);
  EXPECT_EQ(r.browsers->pages.at(r.id).reloads, 1) << "the pane shows it: it reloads";
}

TEST(WebOffers, AcceptingWithNothingPendingChangesNothing) {
  OfferRig r;
  const auto before = r.paneFlag();
  r.model().openWebOffer();
  EXPECT_TRUE(r.browsers->pages.empty());
  EXPECT_EQ(r.paneFlag(), before);
}

TEST(WebOffers, AcceptingLoadsTheOffersSessionPageAfterClearingTheOffer) {
  OfferRig r;
  // The offer is put straight into the state with an id that is not the rig's own session, so a
  // page under "other-session" can only come from the offer.
  const PendingWebOffer offer{WebOffer{"file:///w/other/index.html", "index.html"}, "other-session", "/w/other"};
  r.f.s().webOffer = offer;
  std::vector<std::optional<PendingWebOffer>> seen;
  // The hook notes the pending offer at the moment of each load. One entry holding nullopt
  // therefore shows both that a single load ran and that the offer was cleared first.
  r.browsers->onLoad = [&](const std::string&) { seen.push_back(*r.f.s().webOffer); };
  r.model().openWebOffer();
  ASSERT_TRUE(r.browsers->pages.contains("other-session"));
  const auto& page = r.browsers->pages.at("other-session");
  EXPECT_EQ(page.folder, "/w/other");
  EXPECT_EQ(page.loads, std::vector<std::string>{offer.offer.url});
  EXPECT_EQ(seen, std::vector<std::optional<PendingWebOffer>>{std::nullopt}) << "the offer is gone before the load";
  EXPECT_EQ(r.paneFlag(), JSONValue(true));
  EXPECT_EQ(*r.f.s().webOffer, std::nullopt);
}

}  // namespace
}  // namespace quv::app
