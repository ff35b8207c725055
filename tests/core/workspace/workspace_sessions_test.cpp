/*
 * Tests the sessions of a Workspace on disk, from creation through chat, edits and copies to
 * deletion and memory. Each test builds its own rig with a temporary root, acts through the
 * workspace and then reads back through the store or straight from the files, so that what was
 * written is checked along with what was returned. Unknown ids give an empty result or a not-found
 * error, and an edit that fails leaves the files as they were. Because the clock stands still,
 * whole transcripts can be compared byte for byte once the stored ids are copied in.
 */
#include <sys/stat.h>

#include <latch>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/workspace/workspace.h"
#include "engine/policy/prompts/persona.h"
#include "engine/session/trash.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

Message text(Role role, std::string body) { return Message{role, {TextBlock{std::move(body)}}}; }

// A workspace over the real store in a temporary root, on a clock that stands still.
struct Rig {
  test::TempDir dir;
  ManualClock clock;
  // Declared after the folder and the clock it is built from.
  Workspace workspace{SessionStore(dir.path() / "data"), clock};

  SessionMeta create(std::string_view model = "m1", PermissionMode mode = PermissionMode::defaultMode) {
    // The path goes down into sub and back up, so the session must store the cleaned form ending
    // in project. The folder is not created first; a session can be made without it.
    auto meta = workspace.newSession(dir.path() / "project" / "sub" / "..", model, mode);
    EXPECT_TRUE(meta) << meta.error().describe();
    // A failure is reported above and an empty meta returned, so the test goes on to its own
    // checks instead of throwing.
    return meta.value_or(SessionMeta{});
  }
  fs::path folder(const std::string& id) const { return workspace.root() / "sessions" / id; }
  std::string transcriptBytes(const std::string& id) const {
    return dir.read(fs::relative(folder(id) / "transcript.jsonl", dir.path()));
  }
  SessionMeta storedMeta(const std::string& id) const { return workspace.store().meta(id).value_or(SessionMeta{}); }
  void append(const SessionEvent& event, const std::string& id) {
    // The ASSERT below leaves only this helper, so after a failed append the calling test still
    // runs on.
    auto done = workspace.store().append(event, id);
    ASSERT_TRUE(done) << done.error().describe();
  }
};

std::string line(const SessionEvent& event) { return SessionStore::encodeLine(event).value(); }

// The header line a transcript made at `now` starts with; its id is the one stored.
std::string headerLine(const Workspace& workspace, const std::string& id, WallTime now) {
  SessionEvent header = SessionEvent::header(SessionStore::formatVersion, now);
  const auto events = workspace.store().read(id);
  // Only the id is taken from the store. The version and the time are set here, so a wrong one in
  // the file still shows in the byte comparison.
  if (events && !events->empty()) header.uuid = events->front().uuid;
  return line(header);
}

TEST(WorkspaceRoot, DataFolderFromTheEnvironment) {
  struct Row {
    Environment environment;
    std::string want;
  };
  // Only an absolute XDG_DATA_HOME counts. A relative or empty one is treated like a missing one
  // and gives the folder below home.
  const std::vector<Row> rows = {
      {{}, "/home/u/.local/share/quv-mac"},
      {{{"XDG_DATA_HOME", "/data"}}, "/data/quv-mac"},
      {{{"XDG_DATA_HOME", "relative/data"}}, "/home/u/.local/share/quv-mac"},
      {{{"XDG_DATA_HOME", ""}}, "/home/u/.local/share/quv-mac"},
  };
  for (const auto& row : rows) EXPECT_EQ(Workspace::defaultRoot(row.environment, "/home/u"), row.want);

  Rig rig;
  EXPECT_EQ(rig.workspace.userInstructions(), rig.workspace.root() / "QUV.md");
  EXPECT_EQ(rig.workspace.userAgents(), rig.workspace.root() / "agents");
  // Slashes and spaces both turn into hyphens, so "/a b/c" becomes the single folder name -a-b-c.
  EXPECT_EQ(rig.workspace.memoryDir("/a b/c"), rig.workspace.root() / "projects" / "-a-b-c" / "memory");
  EXPECT_FALSE(fs::exists(rig.workspace.root())) << "nothing is created by looking";
}

TEST(WorkspaceSessions, CreateListAndFingerprint) {
  Rig rig;
  const SessionMeta meta = rig.create("m1", PermissionMode::acceptEdits);
  EXPECT_EQ(meta.cwd, (rig.dir.path() / "project").string()) << "the folder's standard form";
  EXPECT_EQ(meta.model, "m1");
  EXPECT_EQ(meta.permissionMode, "acceptEdits");
  EXPECT_EQ(meta.createdAt, rig.clock.now());
  EXPECT_EQ(rig.storedMeta(meta.id), meta);
  EXPECT_EQ(rig.transcriptBytes(meta.id), headerLine(rig.workspace, meta.id, rig.clock.now()))
      << "a new transcript holds only the header";
  ASSERT_EQ(rig.workspace.sessions().size(), 1u);
  EXPECT_EQ(rig.workspace.sessions()[0].id, meta.id);

  const auto before = rig.workspace.fingerprint(meta.id);
  ASSERT_TRUE(before);
  struct stat st {};
  ASSERT_EQ(::lstat((rig.folder(meta.id) / "transcript.jsonl").c_str(), &st), 0);
  EXPECT_EQ(before->size, st.st_size);
  // The stored time must keep its nanoseconds; seconds alone would miss two writes within the same
  // second.
  EXPECT_EQ(before->modified.time_since_epoch(),
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));

  rig.append(SessionEvent::message(text(Role::user, "hi")), meta.id);
  const auto after = rig.workspace.fingerprint(meta.id);
  ASSERT_TRUE(after);
  // The size grows with the appended line, so the two fingerprints differ even if the file system
  // gives both writes the same time.
  EXPECT_GT(after->size, before->size);
  EXPECT_NE(after, before);

  fs::remove(rig.folder(meta.id) / "transcript.jsonl");
  EXPECT_EQ(rig.workspace.fingerprint(meta.id), std::nullopt);
  // Ids that are empty or point outside the sessions folder are answered like unknown ones,
  // without an error.
  for (std::string bad : {"", "..", "../x", "nope"}) EXPECT_EQ(rig.workspace.fingerprint(bad), std::nullopt) << bad;
}

TEST(WorkspaceSessions, ChatReadsTranscriptUsageAndPersonaAndNeverFails) {
  Rig rig;
  const SessionMeta meta = rig.create();
  // Takes the name from the list of known personas, so the test does not depend on which ones
  // there are.
  const std::string persona = persona::all().front().name;
  rig.append(SessionEvent::persona(persona), meta.id);
  rig.append(SessionEvent::message(text(Role::user, "question")), meta.id);
  rig.append(SessionEvent::message(text(Role::assistant, "answer " + std::string(300, 'a'))), meta.id);
  // The usage totals checked below come from this one result record, the only one in the
  // transcript.
  SessionEvent result;
  result.type = SessionEvent::Kind::result;
  result.uuid = "00000000-0000-0000-0000-000000000001";
  result.timestamp = rig.clock.now();
  RunResult run;
  run.usage.inputTokens = 120;
  run.usage.outputTokens = 30;
  result.result = run;
  rig.append(result, meta.id);

  const Workspace::Chat chat = rig.workspace.chat(meta.id);
  const auto events = rig.workspace.store().read(meta.id).value();
  // The chat must show just what the store's own events give when a transcript is built from them
  // directly.
  EXPECT_EQ(chat.transcript, ChatTranscript(events));
  EXPECT_FALSE(chat.transcript.items().empty());
  EXPECT_EQ(chat.usage.total.inputTokens, 120);
  EXPECT_EQ(chat.usage.total.outputTokens, 30);
  EXPECT_EQ(chat.persona, persona);
  EXPECT_EQ(rig.workspace.transcript(meta.id), chat.transcript);

  // A damaged line in the middle is skipped: every other record reads back, and the conversation ends
  // with a notice naming the line (the header is line 1).
  {
    std::FILE* f = std::fopen((rig.folder(meta.id) / "transcript.jsonl").c_str(), "a");
    ASSERT_NE(f, nullptr);
    std::fputs("{not json\n", f);
    std::fclose(f);
  }
  rig.append(SessionEvent::message(text(Role::user, "after")), meta.id);
  const Workspace::Chat damaged = rig.workspace.chat(meta.id);
  ChatTranscript expected(rig.workspace.store().read(meta.id).value());
  // Added after the events, because the notice stands at the very end, behind the message that was
  // appended after the damage.
  expected.addNotice("대화 기록의 6번째 줄을 읽을 수 없어 건너뛰었습니다");
  EXPECT_EQ(damaged.transcript, expected);
  EXPECT_EQ(damaged.usage.total.inputTokens, 120);
  EXPECT_EQ(damaged.persona, persona);
  EXPECT_EQ(rig.workspace.transcript(meta.id), damaged.transcript);
  // Read lending all but the newest turn (the long answer goes): the same chat.
  const Workspace::Chat lending = rig.workspace.chat(meta.id, rig.workspace.root(), 1);
  EXPECT_EQ(lending, damaged);
  // Equality alone would also hold if nothing had been lent; the count proves that one text was.
  EXPECT_EQ(lending.transcript.lentCount(), 1u);

  // A transcript that cannot be read at all (no header) is an empty conversation, no usage, no persona.
  {
    // Mode "w" empties the file first, so the header is gone along with everything else.
    std::FILE* f = std::fopen((rig.folder(meta.id) / "transcript.jsonl").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("{not json\n", f);
    std::fclose(f);
  }
  const Workspace::Chat broken = rig.workspace.chat(meta.id);
  const Workspace::Chat empty{ChatTranscript(std::vector<SessionEvent>{}), SessionUsage{}, ""};
  EXPECT_EQ(broken, empty);
  EXPECT_TRUE(broken.transcript.items().empty());
  // The lending read has to end in the same empty chat as the plain one.
  EXPECT_EQ(rig.workspace.chat(meta.id, rig.workspace.root(), 1), empty);
  EXPECT_EQ(rig.workspace.chat("no-such-session"), empty);
  EXPECT_EQ(rig.workspace.chat("../escape"), empty);
}

TEST(WorkspaceSessions, UpdateAndRemoveGrantRewriteOnlyWhatTheyChange) {
  Rig rig;
  const SessionMeta meta = rig.create("m1", PermissionMode::plan);
  auto granted = rig.workspace.store().updateMeta(meta, [](SessionMeta& m) {
    // The same grant is in the list twice, so that the removal below can show that it takes out
    // both.
    m.sessionAllowedTools = {"Bash(ls)", "Read", "Bash(ls)", "Edit"};
    m.title = "kept";
  });
  ASSERT_TRUE(granted);

  ASSERT_TRUE(rig.workspace.update(meta.id, std::nullopt, std::nullopt));
  EXPECT_EQ(rig.storedMeta(meta.id), *granted) << "neither given: the same values written back";

  ASSERT_TRUE(rig.workspace.update(meta.id, "m2", std::nullopt));
  // Each update sets one value and must leave the other as it was: the model changes here, the
  // mode in the next update.
  EXPECT_EQ(rig.storedMeta(meta.id).model, "m2");
  EXPECT_EQ(rig.storedMeta(meta.id).permissionMode, "plan");
  ASSERT_TRUE(rig.workspace.update(meta.id, std::nullopt, PermissionMode::bypassPermissions));
  EXPECT_EQ(rig.storedMeta(meta.id).model, "m2");
  EXPECT_EQ(rig.storedMeta(meta.id).permissionMode, "bypassPermissions");

  ASSERT_TRUE(rig.workspace.removeGrant(meta.id, "Bash(ls)"));
  EXPECT_THAT(rig.storedMeta(meta.id).sessionAllowedTools, ElementsAre("Read", "Edit")) << "both copies go";
  // Removing a grant that is not there succeeds and changes nothing; "read" does not match "Read"
  // because case counts.
  ASSERT_TRUE(rig.workspace.removeGrant(meta.id, "read"));
  EXPECT_THAT(rig.storedMeta(meta.id).sessionAllowedTools, ElementsAre("Read", "Edit")) << "exact text only";
  EXPECT_EQ(rig.storedMeta(meta.id).title, "kept");

  // Without a readable meta nothing is written and the store's error comes back.
  fs::remove(rig.folder(meta.id) / "meta.json");
  EXPECT_EQ(rig.workspace.update(meta.id, "m3", std::nullopt).error(), SessionStoreError::notFound(meta.id));
  EXPECT_EQ(rig.workspace.removeGrant(meta.id, "Read").error(), SessionStoreError::notFound(meta.id));
  EXPECT_FALSE(fs::exists(rig.folder(meta.id) / "meta.json"));
  rig.dir.write(fs::relative(rig.folder(meta.id) / "meta.json", rig.dir.path()), "{");
  EXPECT_FALSE(rig.workspace.update(meta.id, "m3", std::nullopt));
  // The undecodable file must stay as it is. Writing a fresh meta over it would wipe out the title
  // and the grants for good.
  EXPECT_EQ(rig.dir.read(fs::relative(rig.folder(meta.id) / "meta.json", rig.dir.path())), "{");
}

// A run adds grants to the meta file while the user removes others: no edit may be lost.
TEST(WorkspaceSessions, GrantsAddedWhileOthersAreRemovedAllStay) {
  Rig rig;
  const SessionMeta meta = rig.create();
  ASSERT_TRUE(rig.workspace.store().updateMeta(meta, [](SessionMeta& m) { m.sessionAllowedTools = {"old"}; }));
  constexpr int grants = 200;
  // Both threads wait here for each other, so that the additions and removals really overlap.
  std::latch start(2);
  std::jthread remover([&] {
    start.arrive_and_wait();
    // No grant has these names, so the calls take nothing out. They matter because a removal that
    // wrote back a list read before an addition would lose that addition.
    for (int n = 0; n < grants; ++n) EXPECT_TRUE(rig.workspace.removeGrant(meta.id, "other-" + std::to_string(n % 7)));
    EXPECT_TRUE(rig.workspace.removeGrant(meta.id, "old"));
  });
  start.arrive_and_wait();
  for (int i = 0; i < grants; ++i) {
    auto added = rig.workspace.store().updateMeta(
        meta, [&](SessionMeta& m) { m.sessionAllowedTools.push_back("Bash(step " + std::to_string(i) + ")"); });
    ASSERT_TRUE(added);
  }
  // The old grant goes in the remover's last step, so the list is final only after the join.
  remover.join();
  const auto stored = rig.storedMeta(meta.id).sessionAllowedTools;
  // Exactly the 200 added grants are left: none was lost and the old one is gone. The loop below
  // also checks that they kept their order.
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(grants));
  for (int i = 0; i < grants; ++i) EXPECT_EQ(stored[i], "Bash(step " + std::to_string(i) + ")");
}

TEST(WorkspaceSessions, ContinueSessionCopiesSettingsAndMessages) {
  Rig rig;
  SessionMeta source = rig.create("m7", PermissionMode::autoMode);
  const std::vector<Message> messages = {text(Role::user, "first"), text(Role::assistant, "reply"),
                                         text(Role::user, "second")};
  auto continued = rig.workspace.continueSession(source, messages, std::string("Copy of it"));
  ASSERT_TRUE(continued) << continued.error().describe();
  EXPECT_NE(continued->id, source.id);
  EXPECT_EQ(continued->cwd, source.cwd);
  EXPECT_EQ(continued->model, "m7");
  EXPECT_EQ(continued->permissionMode, "auto");
  EXPECT_EQ(continued->title, "Copy of it");
  EXPECT_EQ(rig.storedMeta(continued->id), *continued);

  const WallTime now = rig.clock.now();
  const auto events = rig.workspace.store().read(continued->id).value();
  // One header and three messages.
  ASSERT_EQ(events.size(), 4u);
  std::string want = headerLine(rig.workspace, continued->id, now);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SessionEvent expected = SessionEvent::message(messages[i], now);
    // Each copied message gets a new id, which cannot be known beforehand. It is taken from the
    // store, and the role, text and time are still compared.
    expected.uuid = events[i + 1].uuid;  // fresh ids
    EXPECT_EQ(events[i + 1], expected);
    want += line(expected);
  }
  EXPECT_EQ(rig.transcriptBytes(continued->id), want);

  // No messages and no title: a header-only transcript and the meta exactly as created.
  auto bare = rig.workspace.continueSession(source, {}, std::nullopt);
  ASSERT_TRUE(bare);
  // The new session starts with nothing of the source's conversation; only the messages passed in
  // are copied.
  EXPECT_EQ(rig.transcriptBytes(bare->id), headerLine(rig.workspace, bare->id, now));
  EXPECT_EQ(rig.storedMeta(bare->id), *bare);
  EXPECT_EQ(bare->title, std::nullopt);
}

TEST(WorkspaceDelete, TrashRefusalsAndDiscardFailures) {
  Rig rig;
  const SessionMeta meta = rig.create();

  // A discard that fails keeps the session and tells the error number.
  auto denied = rig.workspace.deleteSession(meta.id, SessionStore::Discard([](const fs::path& folder) {
    return std::expected<void, files::FileError>(std::unexpect, files::FileError{EACCES, folder, "rename: denied"});
  }));
  ASSERT_FALSE(denied);
  const auto* failed = std::get_if<Workspace::TrashFailed>(&denied.error());
  ASSERT_NE(failed, nullptr);
  // EACCES is 13 on Linux, and the number also ends the message shown to the user.
  EXPECT_EQ(failed->code, "errno 13");
  EXPECT_EQ(failed->message(),
            "휴지통으로 옮기지 못했습니다. 이 볼륨에 휴지통이 없거나, 세션 폴더를 옮길 권한이 없을 수 있습니다. "
            "세션은 그대로 있습니다. (errno 13)");
  EXPECT_TRUE(fs::exists(rig.folder(meta.id) / "meta.json"));

  // The store's own refusals pass through unchanged, and the discard is never asked.
  bool asked = false;
  const SessionStore::Discard spy = [&](const fs::path&) -> std::expected<void, files::FileError> {
    asked = true;
    return {};
  };
  for (std::string bad : {"../escape", "", "no-such-session"}) {
    auto refused = rig.workspace.deleteSession(bad, spy);
    ASSERT_FALSE(refused) << bad;
    // std::get throws if the error is a TrashFailed, so this also checks which of the two kinds
    // came back.
    EXPECT_EQ(std::get<SessionStoreError>(refused.error()), SessionStoreError::notFound(bad)) << bad;
  }
  EXPECT_FALSE(asked);

  // Into a trash rooted in the test folder: the folder moves to files/ with its .trashinfo beside.
  const Trash trash(rig.dir.path() / "Trash");
  // Uses the real discarder, with its trash inside the test folder, so the user's own trash is not
  // touched.
  ASSERT_TRUE(rig.workspace.deleteSession(meta.id, trash.discarder()));
  EXPECT_FALSE(fs::exists(rig.folder(meta.id)));
  EXPECT_TRUE(fs::exists(trash.root() / "files" / meta.id / "meta.json"));
  const std::string info = rig.dir.read(fs::path("Trash") / "info" / (meta.id + ".trashinfo"));
  // The info file records where the folder came from, in encoded form, which is what restoring it
  // needs.
  EXPECT_THAT(info, testing::HasSubstr("Path=" + Trash::encodePath(rig.folder(meta.id).string())));
  EXPECT_TRUE(rig.workspace.sessions().empty());
}

TEST(WorkspaceMemory, FlushWritesTheDigestAndOtherSessionsSeeIt) {
  Rig rig;
  // The same folder that the rig's sessions store as their own once the path is cleaned, so both
  // sessions belong to one project.
  const std::string cwd = (rig.dir.path() / "project").string();
  const SessionMeta first = rig.create();
  rig.append(SessionEvent::message(text(Role::user, "fix the parser")), first.id);
  rig.append(SessionEvent::message(text(Role::user, "and the tests")), first.id);
  ASSERT_TRUE(rig.workspace.flushMemory(first.id, cwd));
  EXPECT_TRUE(fs::exists(rig.workspace.memoryDir(cwd) / "MEMORY.md"));

  const SessionMeta second = rig.create();
  // The second session has no messages and was not flushed, so the block it gets can come only
  // from the first session's digest.
  const auto block = rig.workspace.memoryBlock(second.id, cwd);
  ASSERT_TRUE(block);
  EXPECT_THAT(*block, testing::HasSubstr(first.id));
  EXPECT_EQ(rig.workspace.memoryBlock(first.id, cwd), std::nullopt) << "a session's own digest is left out";

  EXPECT_EQ(rig.workspace.flushMemory("no-such-session", cwd).error(), SessionStoreError::notFound("no-such-session"));
}

}  // namespace
}  // namespace quv
