/*
 * Checks the files and folders through which processes find each other on the bus: private run
 * folders, socket paths, and registration files that are written, listed and swept. Most tests
 * build a BusRegistration in memory, write it as one line of JSON named after its endpoint, and
 * list the folder again at the fixed time kNow, which makes the age limit exact to the second.
 * Listing also deletes what has gone stale, so the order of writing, listing and looking at the
 * folder matters. Two tests give a folder to another user and need the right to do so.
 */
#include "engine/localbus/local_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "engine/base/files.h"
#include "engine/base/isotime.h"
#include "engine/localbus/bus_socket.h"
#include "peer_process.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

// A whole second, because stamps drop fractions and a time with milliseconds would not read back
// equal.
const WallTime kNow = *isotime::parse("2026-03-04T05:06:07Z");
// An endpoint id has 32 hex digits; the first 16 also name its socket file.
constexpr std::string_view kId = "0123456789abcdef0123456789abcdef";

// The empty braces leave agent, persona, workspace, mode and keys unset, and unset members are
// left out of the JSON. The values are positional, so a new field in BusSession shifts them.
BusSession plainSession(std::string id) {
  return BusSession{
      "quv-mac", std::move(id), {}, {}, {}, {}, {"inbox"}, "dev", {}, "2026-03-04T05:00:00Z", "2026-03-04T05:06:00Z"};
}

// Endpoint and address are passed separately so that a test can make them disagree.
BusRegistration registrationAt(std::string_view endpoint, const std::string& address, WallTime updated) {
  return BusRegistration{1,
                         std::string(endpoint),
                         "quv-mac",
                         4242,
                         address,
                         std::string(64, 'a'),
                         local_bus::stamp(updated),
                         {plainSession("s1")}};
}

// A socket file with nothing listening on it, as a process that ended leaves one.
void leaveDeadSocket(const std::string& path) {
  // The listener ends with this function, but its socket file stays behind.
  auto listener = local_bus_socket::listenUnix(path);
  // An ASSERT returns from this helper alone; the calling test goes on.
  ASSERT_TRUE(listener) << listener.error().describe();
}

TEST(LocalBusRegistry, NamesIdsAndStamps) {
  EXPECT_EQ(local_bus::runDir("/home/u"), "/home/u/.quv/run");
  EXPECT_EQ(local_bus::runDir("/home/u/"), "/home/u/.quv/run");
  EXPECT_EQ(local_bus::randomHex(0), "");
  // Both are lower-case hex: 32 digits for an endpoint id, 64 for a token.
  for (const auto& [text, size] : {std::pair{local_bus::newEndpointId(), 32u}, {local_bus::newToken(), 64u}}) {
    EXPECT_EQ(text.size(), size);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
  }
  EXPECT_NE(local_bus::newToken(), local_bus::newToken());

  // Fractions are cut off, not rounded: 999 ms past :07 is still :07.
  EXPECT_EQ(local_bus::stamp(kNow + 999ms), "2026-03-04T05:06:07Z");
  struct Case {
    const char* text;
    std::optional<WallTime> parsed;
  };
  // A stamp needs whole seconds, a T, and either Z or an offset with a colon. 14:06:07+09:00 is
  // the same instant as 05:06:07Z. A fraction is refused even when it is zero.
  for (const Case& c : {Case{"2026-03-04T05:06:07Z", kNow}, Case{"2026-03-04T14:06:07+09:00", kNow},
                        Case{"2026-03-04T05:06:07.5Z", std::nullopt}, Case{"2026-03-04T05:06:07.000Z", std::nullopt},
                        Case{"2026-03-04T05:06:07+0900", std::nullopt}, Case{"2026-03-04 05:06:07Z", std::nullopt},
                        Case{"2026-03-04T05:06:07", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(local_bus::parseStamp(c.text), c.parsed) << c.text;
  }
}

TEST(LocalBusRegistry, PrivateFolders) {
  TempDir dir;
  // New folders, parents included, are private.
  const std::string nested = (dir.path() / "home/.quv/run").string();
  ASSERT_TRUE(local_bus::ensurePrivateDir(nested));
  EXPECT_EQ(test::modeOf(nested), 0700);
  EXPECT_EQ(test::modeOf(dir.path() / "home/.quv"), 0700);

  // Group and other bits go; a private folder keeps its mode.
  const fs::path open = dir.path() / "open";
  fs::create_directory(open);
  ::chmod(open.c_str(), 0755);
  ASSERT_TRUE(local_bus::ensurePrivateDir(open.string()));
  EXPECT_EQ(test::modeOf(open), 0700);
  const fs::path readOnly = dir.path() / "read-only";
  fs::create_directory(readOnly);
  ::chmod(readOnly.c_str(), 0500);
  ASSERT_TRUE(local_bus::ensurePrivateDir(readOnly.string()));
  // Shows that bits are cleared and the mode is not simply set to 0700: 0500 has no group or other
  // bits, so it stays.
  EXPECT_EQ(test::modeOf(readOnly), 0500);

  // A link to the folder is followed: the folder it names is checked and tightened.
  const fs::path target = dir.path() / "target";
  fs::create_directory(target);
  ::chmod(target.c_str(), 0750);
  fs::create_directory_symlink(target, dir.path() / "link");
  ASSERT_TRUE(local_bus::ensurePrivateDir((dir.path() / "link").string()));
  EXPECT_EQ(test::modeOf(target), 0700);

  // Another user's folder is refused with its path.
  const fs::path foreign = dir.path() / "foreign";
  fs::create_directory(foreign);
  // Changing the owner needs privileges, so this assertion fails for an ordinary user.
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_EQ(local_bus::ensurePrivateDir(foreign.string()).error(), LocalBusError::notOwned(foreign.string()));

  // A file in the way.
  dir.write("file", "x");
  const std::string below = (dir.path() / "file/run").string();
  // The error names the folder that was asked for, not the file that blocks it.
  EXPECT_EQ(local_bus::ensurePrivateDir(below).error(), LocalBusError::io(below + ": Not a directory"));
}

TEST(LocalBusRegistry, SocketPathMovesToTheTemporaryFolderPast100Bytes) {
  TempDir dir;
  const std::string base = dir.path().string() + "/";
  // "<run>/<16 digits>.sock" is the run folder's length plus 22 bytes.
  const std::string run100 = base + std::string(100 - 22 - base.size(), 'r');
  // One byte more gives a path of 101 bytes, the first length that has to move.
  const std::string run101 = run100 + "r";
  const std::string tmp = (dir.path() / "tmp").string();
  const std::string name = std::string(kId.substr(0, 16)) + ".sock";

  auto inRun = local_bus::addressFor(kId, run100, tmp);
  ASSERT_TRUE(inRun);
  EXPECT_EQ(*inRun, run100 + "/" + name);
  EXPECT_EQ(inRun->size(), 100u);
  // A path that fits leaves the temporary folder untouched.
  EXPECT_FALSE(fs::exists(tmp));

  auto moved = local_bus::addressFor(kId, run101, tmp);
  ASSERT_TRUE(moved);
  // The user id in the name keeps users apart in a temporary folder they share.
  const std::string fallback = tmp + "/quv-" + std::to_string(::getuid());
  EXPECT_EQ(*moved, fallback + "/" + name);
  EXPECT_EQ(test::modeOf(fallback), 0700);

  // A fallback folder that is not ours is the caller's failure.
  const std::string foreignTmp = (dir.path() / "foreign-tmp").string();
  // Made in advance, so that addressFor finds a folder owned by someone else where it would
  // otherwise create its own.
  fs::create_directories(foreignTmp + "/quv-" + std::to_string(::getuid()));
  ASSERT_EQ(::chown((foreignTmp + "/quv-" + std::to_string(::getuid())).c_str(), 65534, 65534), 0);
  EXPECT_EQ(local_bus::addressFor(kId, run101, foreignTmp).error().kind, LocalBusError::Kind::notOwned);
}

TEST(LocalBusRegistry, RegistrationFileIsOneSortedLine) {
  TempDir dir;
  const std::string run = dir.path().string();
  // Fills all the optional members, while the second session leaves them out, so one file shows
  // both forms. The keys are given with suite first and come out sorted.
  BusSession full{"quv-mac",
                  "s-1",
                  "builder",
                  "Reviewer",
                  "ws",
                  "interactive",
                  {"inbox", "push"},
                  "dev-1",
                  JSONValue(JSONObject{{"suite", "quv-e2e-1"}, {"kem_public", "k/+="}}),
                  "2026-03-04T05:00:00Z",
                  "2026-03-04T05:06:00Z"};
  BusRegistration registration{1,
                               std::string(kId),
                               "quv-mac",
                               77,
                               "/run/a b/0123456789abcdef.sock",
                               std::string(64, 'f'),
                               "2026-03-04T05:06:07Z",
                               {full, plainSession("s-2")}};
  ASSERT_TRUE(local_bus::writeRegistration(run, registration));

  const std::string golden =
      R"({"address":"/run/a b/0123456789abcdef.sock","client_kind":"quv-mac","endpoint":"0123456789abcdef0123456789abcdef",)"
      R"("pid":77,"sessions":[{"active_since":"2026-03-04T05:00:00Z","agent":"builder","capabilities":["inbox","push"],)"
      R"("client_kind":"quv-mac","device_id":"dev-1","e2e":{"kem_public":"k/+=","suite":"quv-e2e-1"},)"
      R"("last_seen_at":"2026-03-04T05:06:00Z","mode":"interactive","persona":"Reviewer","session_id":"s-1",)"
      R"("workspace":"ws"},{"active_since":"2026-03-04T05:00:00Z","capabilities":["inbox"],"client_kind":"quv-mac",)"
      R"("device_id":"dev","last_seen_at":"2026-03-04T05:06:00Z","session_id":"s-2"}],"token":")" +
      std::string(64, 'f') + R"(","updated_at":"2026-03-04T05:06:07Z","v":1})";
  EXPECT_EQ(dir.read(std::string(kId) + ".json"), golden);
  // The file holds the endpoint's token, so other users get no access to it.
  EXPECT_EQ(test::modeOf(dir.path() / (std::string(kId) + ".json")), 0600);
  // The temporary file used for writing is gone as well.
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{std::string(kId) + ".json"});

  // It reads back as written; null optionals read as absent, unknown keys are ignored.
  const auto listed = local_bus::readRegistrations(run, kNow);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], registration);
  auto loose = JSONValue::parse(R"({"client_kind":"k","session_id":"s","capabilities":[],"device_id":"d",)"
                                R"("active_since":"a","last_seen_at":"b","agent":null,"e2e":null,"extra":1})");
  EXPECT_EQ(BusSession::fromJSON(*loose), (BusSession{"k", "s", {}, {}, {}, {}, {}, "d", {}, "a", "b"}));
  // One wrong member refuses the whole session: a capability that is not a string, an agent that
  // is a number, and a missing last_seen_at.
  for (const char* bad :
       {R"({"client_kind":"k","session_id":"s","capabilities":[1],"device_id":"d",)"
        R"("active_since":"a","last_seen_at":"b"})",
        R"({"client_kind":"k","session_id":"s","capabilities":[],"device_id":"d",)"
        R"("active_since":"a","last_seen_at":"b","agent":5})",
        R"({"client_kind":"k","session_id":"s","capabilities":[],"device_id":"d","active_since":"a"})"}) {
    EXPECT_EQ(BusSession::fromJSON(*JSONValue::parse(bad)), std::nullopt) << bad;
  }
}

// A listing keeps each session's keys as canonical text and shares it between sessions that publish the same; every
// session still reads back the keys its file gave, however another program ordered or nested them.
TEST(LocalBusRegistry, ListedKeysReadBackSessionBySession) {
  TempDir dir;
  // Neighbours are easy to mix up when key texts are shared: the same text twice, the same members
  // in another order, texts of equal length that differ in one letter, one array that extends
  // another, a repeated member, and numbers written in different ways.
  const std::vector<std::string> keys = {
      R"({"kem_public":"k1","suite":"s"})",  R"({"kem_public":"k1","suite":"s"})",
      R"({"suite":"s","kem_public":"k1"})",  R"({"kem_public":"k2","suite":"s"})",
      R"({"kem_public":"k2","suite":"s","x":{"n":1.50}})", "",
      R"({"kem_public":"k2","suite":"s"})",  R"({"kem_public":"k2","suitf":"s"})",
      R"("plain \u00e9")",                  R"({"kem_public":"k1","suite":"s","suite":"t"})",
      R"([1,-0,2.5e3])",                     R"([1,0,2500])",
      R"([1,0,2501])",                       R"([1,0,2501,"x"])"};
  std::string sessions;
  BusRegistration expected = registrationAt(kId, "/run/x.sock", kNow);
  expected.sessions.clear();
  // The file is put together as text because writing it through toJSON would sort the keys and
  // lose the odd spellings under test.
  std::string file = expected.toJSON().jsonString();  // "sessions":[] filled in below
  for (std::size_t i = 0; i < keys.size(); ++i) {
    BusSession session = plainSession("s" + std::to_string(i));
    std::string text = session.toJSON().jsonString();
    if (!keys[i].empty()) {
      // Position 1 is just after the opening brace. Other members follow, so the trailing comma is
      // valid JSON.
      text.insert(1, R"("e2e":)" + keys[i] + ",");
      session.e2e = *JSONValue::parse(keys[i]);
    }
    sessions += (i ? "," : "") + text;
    expected.sessions.push_back(std::move(session));
  }
  // 12 is the length of "sessions":[ with its quotes, so the text lands between the brackets.
  file.insert(file.find(R"("sessions":[)") + 12, sessions);
  dir.write(std::string(kId) + ".json", file);

  const auto listed = local_bus::readRegistrations(dir.path().string(), kNow);
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_EQ(listed[0].sessions.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const BusSession& got = listed[0].sessions[i];
    // An entry without text must give a session without keys, not one that inherits its
    // neighbour's.
    ASSERT_EQ(got.e2e.has_value(), !keys[i].empty()) << i;
    if (got.e2e) {
      EXPECT_EQ(got.e2e->json(), *JSONValue::parse(keys[i])) << i;
    }
    EXPECT_EQ(got.toJSON().jsonString(), expected.sessions[i].toJSON().jsonString()) << i;
  }
  // Compares keys that came through the listing with keys parsed one by one; equality must not
  // depend on how they are stored.
  EXPECT_EQ(listed[0], expected);
  // Written back, the listing gives the same file as the values do.
  TempDir again;
  ASSERT_TRUE(local_bus::writeRegistration(again.path().string(), listed[0]));
  EXPECT_EQ(again.read(std::string(kId) + ".json"), expected.toJSON().jsonString());
}

TEST(LocalBusRegistry, ListingSweepsStaleRegistrationsOnly) {
  TempDir dir;
  const std::string run = (dir.path() / "run").string();
  ASSERT_TRUE(local_bus::ensurePrivateDir(run));
  auto idOf = [](char c) { return std::string(32, c); };
  // Built like a real address, with the first 16 digits of the endpoint id, because the sweep
  // removes a dead socket only under that name.
  auto socketOf = [&](char c) { return run + "/" + std::string(16, c) + ".sock"; };
  // Writes raw text, for contents that do not match their file name or are not registrations.
  auto put = [&](const std::string& name, const std::string& text) { dir.write("run/" + name, text); };
  auto write = [&](char c, WallTime updated) {
    ASSERT_TRUE(local_bus::writeRegistration(run, registrationAt(idOf(c), socketOf(c), updated)));
  };

  // The limit of 90 seconds is inclusive; one second more is stale.
  write('0', kNow - 90s);  // exactly at the limit: fresh
  write('1', kNow - 91s);  // stale, its socket dead: both go
  leaveDeadSocket(socketOf('1'));
  write('2', kNow + 3600s);  // in the future: fresh
  // Stale with a fraction of a second in its stamp (another form).
  auto fractional = registrationAt(idOf('3'), socketOf('3'), kNow);
  // By value this is a quarter of a second from kNow, but a stamp with a fraction does not parse,
  // and a registration without a readable stamp counts as stale.
  fractional.updatedAt = "2026-03-04T05:06:07.250Z";
  put(idOf('3') + ".json", fractional.toJSON().jsonString());
  // Stale, but its endpoint still listens (a suspended process): the socket stays.
  write('4', kNow - 600s);
  // Must stay in scope until the listing is done; once closed, the socket would be dead and swept
  // like the one of '1'.
  auto live = local_bus_socket::listenUnix(socketOf('4'));
  ASSERT_TRUE(live);
  // Stale, with an address of another name: only the registration goes.
  const std::string other = run + "/other.sock";
  leaveDeadSocket(other);
  ASSERT_TRUE(local_bus::writeRegistration(run, registrationAt(idOf('5'), other, kNow - 91s)));
  // Skipped and left alone: upper-case digits, another version, an endpoint that is not the name, not JSON.
  auto upper = registrationAt("ABCDEF0123456789ABCDEF0123456789", socketOf('a'), kNow - 91s);
  put(upper.endpoint + ".json", upper.toJSON().jsonString());
  auto v2 = registrationAt(idOf('6'), socketOf('6'), kNow - 91s);
  v2.v = 2;
  put(idOf('6') + ".json", v2.toJSON().jsonString());
  // The file is named after '7' but the endpoint inside is '8'.
  put(idOf('7') + ".json", registrationAt(idOf('8'), socketOf('7'), kNow - 91s).toJSON().jsonString());
  put(idOf('9') + ".json", "{not json");
  put(".hidden.json", "{}");

  // The sweep happens within this call, so the folder is looked at only afterwards.
  const auto fresh = local_bus::readRegistrations(run, kNow);
  std::vector<std::string> endpoints;
  for (const auto& r : fresh) endpoints.push_back(r.endpoint);
  // Results come in the order of the file names.
  EXPECT_EQ(endpoints, (std::vector<std::string>{idOf('0'), idOf('2')}));

  const std::vector<std::string> left = test::namesIn(run);
  auto present = [&](const std::string& name) { return std::find(left.begin(), left.end(), name) != left.end(); };
  EXPECT_FALSE(present(idOf('1') + ".json"));
  EXPECT_FALSE(present(std::string(16, '1') + ".sock"));
  EXPECT_FALSE(present(idOf('3') + ".json"));
  EXPECT_FALSE(present(idOf('4') + ".json"));
  // Its registration is gone, yet the socket that still answers is kept.
  EXPECT_TRUE(present(std::string(16, '4') + ".sock"));
  EXPECT_FALSE(present(idOf('5') + ".json"));
  EXPECT_TRUE(present("other.sock"));
  // Three of these carry a stamp 91 seconds old, so it is not age that saves them: a file that
  // does not pass as a registration of this version is not swept.
  for (const std::string& kept : {upper.endpoint + ".json", idOf('6') + ".json", idOf('7') + ".json",
                                  idOf('9') + ".json", std::string(".hidden.json")}) {
    EXPECT_TRUE(present(kept)) << kept;
  }

  // A missing run folder reads as an empty list, not as an error.
  EXPECT_TRUE(local_bus::readRegistrations((dir.path() / "missing").string(), kNow).empty());
  local_bus::removeRegistration(run, idOf('0'));
  local_bus::removeRegistration(run, idOf('0'));  // nothing there: no failure
  EXPECT_FALSE(fs::exists(run + "/" + idOf('0') + ".json"));
}

TEST(LocalBusRegistry, ListingReadsRegistrationsOfAnySizeInOrder) {
  TempDir dir;
  const std::string run = dir.path().string();
  // Small, larger than a mebibyte, small again: each is read whole, whatever the one before it was.
  std::vector<BusRegistration> written;
  for (char c : {'1', '2', '3'}) {
    BusRegistration registration = registrationAt(std::string(32, c), run + "/x.sock", kNow);
    // 3 << 19 is 1,572,864 bytes, one and a half mebibytes. Its place in the middle shows that a
    // large file leaves no remains in the small one read after it.
    if (c == '2') registration.sessions[0].workspace = std::string(3 << 19, 'w');
    ASSERT_TRUE(local_bus::writeRegistration(run, registration));
    written.push_back(std::move(registration));
  }
  EXPECT_EQ(local_bus::readRegistrations(run, kNow), written);
  EXPECT_EQ(local_bus::readRegistrations(run, kNow), written);  // again, with what the first listing left behind
}

TEST(LocalBusRegistry, FailedWriteLeavesNoTemporaryFileAndTheOldRegistration) {
  TempDir dir;
  const std::string run = dir.path().string();
  const auto old = registrationAt(kId, run + "/x.sock", kNow);
  ASSERT_TRUE(local_bus::writeRegistration(run, old));
  // Kept to compare the bytes after the failed write.
  const std::string before = dir.read(std::string(kId) + ".json");

  // The peer writes under a file-size limit of one byte, so writing fails part-way.
  test::PeerProcess peer({"write-capped", run, std::string(kId)});
  // The peer reports its result as one line of output. A file-size limit holds for a whole
  // process, so setting it here would also hit the test runner.
  const auto line = peer.nextLine();
  ASSERT_TRUE(line);
  // The temporary file sits in the run folder itself, with a leading dot, the endpoint id and a
  // .tmp ending. The part between is left open.
  EXPECT_TRUE(line->starts_with("error io(\"" + run + "/." + std::string(kId) + ".")) << *line;
  EXPECT_TRUE(line->ends_with(".tmp: write failed\")")) << *line;
  EXPECT_TRUE(peer.waitExit(std::chrono::seconds(10)));
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{std::string(kId) + ".json"});
  // The old registration is untouched because new content goes to the temporary file first and
  // takes the real name only after a complete write.
  EXPECT_EQ(dir.read(std::string(kId) + ".json"), before);

  // A folder that is not there: creating the temporary file fails with the system's reason.
  const std::string missing = run + "/missing";
  // Writing does not create the run folder; that is left to ensurePrivateDir.
  auto failed = local_bus::writeRegistration(missing, old);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().text.starts_with(missing + "/." + std::string(kId) + "."));
  EXPECT_TRUE(failed.error().text.ends_with(".tmp: No such file or directory")) << failed.error().text;
}

}  // namespace
}  // namespace quv
