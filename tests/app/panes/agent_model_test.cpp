// The app model's runs over the terminal store: the Bash tool of a run runs in the session's Agent tab and its
// output reaches the transcript.
#include <gtest/gtest.h>

#include "../model/send_rig.h"
#include "engine/base/files.h"
#include "panes_rig.h"

namespace quv::app {
namespace {

using namespace test_panes;

TEST(AgentTerminalInTheModel, ARunsBashRunsInTheAgentTabAndItsOutputReachesTheTranscript) {
  PanesRig panes;
  // Taken before the move, which hands the store over to the shared place; the pointer stays good
  // until the reset at the end.
  TerminalStore* store = panes.store.get();
  TerminalStore::reset(std::move(panes.store));
  {
    test::SendRig rig(false);
    // The rule allows Bash beforehand, so the run does not stop to ask for permission that nobody
    // here would give.
    ASSERT_TRUE(files::writeAtomically(rig.f.t->env.paths.dataRoot / "settings.json",
                                       R"({"permissions": {"allow": ["Bash"]}})", 0600));
    rig.f.t->env.terminals = TerminalStore::panes();
    // The provider's first answer calls the tool; the second, given after the tool's result, is
    // plain text and ends the run.
    rig.provider->add(test::script::toolCall("t1", "Bash", JSONObject{{"command", "echo from-the-terminal"}}));
    rig.provider->add(test::script::text("done"));
    ASSERT_TRUE(rig.model().send("go"));
    // The run has ended when its session leaves the running ones; the real shell is given up to 60
    // s for that.
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.f.s().runs->contains(rig.id); }, std::chrono::seconds(60)));

    AgentCommand* command = store->agent(rig.id).current();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->command(), "echo from-the-terminal");
    EXPECT_EQ(command->outcome(), CommandOutcome(outcome::Exited{0}));
    EXPECT_NE(shown(command->view()).find("\nfrom-the-terminal\n"), std::string::npos);
    bool inTranscript = false;
    for (const ChatItem& item : rig.f.s().transcript->items()) {
      if (const ToolCard* card = item.card(); card && card->name == "Bash" && card->output)
        inTranscript = card->output->find("from-the-terminal") != std::string::npos;
    }
    EXPECT_TRUE(inTranscript);
    // The model's panes go before the shared store they read from.
    rig.f.t->env.terminals.reset();
  }
  TerminalStore::reset();
}

}  // namespace
}  // namespace quv::app
