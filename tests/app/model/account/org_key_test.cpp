// The organisation key file in the account topic: key files signed here with OpenSSL and trusted through the
// build's information dictionary, sign-ins against the TLS sign-in server fake and the fake account service.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "../account_rig.h"
#include "engine/account/ed25519_keys.h"
#include "core/settings/org_key_support.h"
#include "engine/account/org_key.h"
#include "app/model/runtime/on_worker.h"

namespace quv::app {
namespace {

namespace oidc_wire = test::oidc_wire;

// Tests importing and removing the organisation key file, and what each does to the signed-in
// account, the stored sign-ins and the parts of the app that depend on the server. OrgRig signs
// key files with a key pair made for the test and enters its public half in the build's
// information dictionary, so the files pass the app's own signature check. A file can be stored
// ahead with imported(), as if from an earlier launch, or handed over through picked() and
// importOrgKey(). Stored files and sign-ins have to be there before make(), which loads them.
// Sign-out at the provider runs in the background and is awaited through the fake server's
// recorded requests.
struct OrgRig {
  AccountRig rig;
  test::Ed25519Key key;

  OrgRig() { (*rig.t->env.info)["QuvDesktopOrgPublicKeys"] = base64::encode(key.publicKey()); }

  // A key file naming a sign-in server on the fakes, signed by `signer` (none: unsigned).
  std::string file(std::string_view name, std::string_view apiPath = "", std::string_view expires = "2099-12-31",
                   const test::Ed25519Key* signer = nullptr) const {
    // The payload is kept as one string because the signature covers these exact bytes; writing
    // the JSON anew for signing could change them. The file carries the same bytes in base64.
    const std::string payload = JSONValue(JSONObject{{"org", "acme"},
                                                     {"name", std::string(name)},
                                                     {"auth", JSONObject{{"url", rig.oidc.issuer()},
                                                                         {"client_id", std::string(clientID)}}},
                                                     {"api", JSONObject{{"url", rig.service.apiURL() + std::string(apiPath)}}},
                                                     {"expires", std::string(expires)}})
                                    .jsonString();
    JSONObject file{{"format", "quv-org-key/1"}, {"payload", base64::encode(payload)}};
    // Without a signer both "kid" and "sig" stay out, which gives an unsigned file instead of one
    // with a bad signature.
    if (signer) {
      file.insert_or_assign("kid", JSONValue(org_key::keyID(signer->publicKey())));
      file.insert_or_assign("sig", JSONValue(base64::encode(signer->sign(payload))));
    }
    return JSONValue(std::move(file)).jsonString();
  }
  std::string signedFile(std::string_view name, std::string_view apiPath = "") const {
    return file(name, apiPath, "2099-12-31", &key);
  }
  // Each call overwrites the same file, so use the returned path before picking another.
  std::filesystem::path picked(const std::string& bytes) const {
    const auto path = rig.t->home.path() / "picked.quvkey";
    std::ofstream(path, std::ios::trunc) << bytes;
    return path;
  }
  std::filesystem::path stored() const { return rig.t->env.paths.dataRoot / "org-key.json"; }
  std::optional<std::string> storedBytes() const {
    if (!std::filesystem::exists(stored())) return std::nullopt;
    std::ifstream in(stored());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Stores the file as the one imported before this launch.
  void imported(const std::string& bytes) const {
    std::filesystem::create_directories(rig.t->env.paths.dataRoot);
    std::ofstream(stored()) << bytes;
  }
  // The pointer leads into the model's current state and is null when no key file is imported.
  // Don't keep it across an import or a removal.
  const OrgKeyState::Imported* importedState() const {
    return std::get_if<OrgKeyState::Imported>(&rig.model->orgKey().value);
  }
  // The sign-in and the saved server are written first, so the account comes back through the
  // launch's own restore. The id check guards against a restore to a different server.
  void signedInTo(std::string_view server) {
    rig.storeSignIn(server);
    rig.saveServer(server);
    rig.make();
    ASSERT_TRUE(pumpUntil([&] { return rig.a().session->has_value(); }));
    ASSERT_EQ((*rig.a().account)->server.id, server);
  }
  // Filtered to the two follow-up calls that matter here, in the order they were made; other
  // logged calls don't disturb the comparison.
  std::vector<std::string> calls() const {
    return rig.setup.log->only({"remote.remoteSettingsChanged", "mcp.reloadMCP"});
  }
  bool hasSignIn(std::string_view server) const {
    return rig.t->env.secrets->read("quv-mac." + std::string(server) + ".signin").value_or(std::nullopt).has_value();
  }
};

TEST(OrgKey, TheSameFileAgainSignsNobodyOutAndPublishesAgain) {
  OrgRig o;
  const std::string bytes = o.signedFile("ACME");
  o.imported(bytes);
  o.signedInTo("organization");
  ASSERT_TRUE(o.importedState());
  EXPECT_EQ((*o.rig.a().account)->server.name, "ACME");

  int published = 0;
  QObject::connect(&o.rig.model->publisher(), &Publisher::changed, [&](Field f) {
    if (f.is(ModelField::orgKey)) ++published;
  });
  // Drops what the launch logged, so the list below holds the import's own calls.
  o.rig.setup.log->clear();
  EXPECT_FALSE(o.rig.a().importOrgKey(o.picked(bytes)));
  // The content is unchanged, yet the import publishes once and both dependants are told again,
  // while the account stays signed in.
  EXPECT_EQ(published, 1);
  EXPECT_EQ(o.calls(), (std::vector<std::string>{"remote.remoteSettingsChanged", "mcp.reloadMCP"}));
  EXPECT_TRUE(*o.rig.a().account);
  EXPECT_EQ(o.rig.savedServer(), "organization");
}

TEST(OrgKey, AFileNamingAnotherServerSignsOutOfTheOldOne) {
  OrgRig o;
  o.signedInTo("organization");  // the build's own organisation server
  o.rig.setup.log->clear();
  // "/acme" gives the file another API address than the build's server. The issuer is the same, so
  // the address alone is enough to make it a different server.
  EXPECT_FALSE(o.rig.a().importOrgKey(o.picked(o.signedFile("ACME", "/acme"))));
  ASSERT_TRUE(o.importedState());
  EXPECT_FALSE(*o.rig.a().account);
  EXPECT_FALSE(o.rig.savedServer());
  EXPECT_EQ(o.calls(), std::vector<std::string>{"remote.remoteSettingsChanged"});
  // Revoking goes on after the import has returned, so it is awaited, while the account and the
  // saved server are already gone.
  ASSERT_TRUE(pumpUntil([&] { return !o.rig.oidc.requests(oidc_wire::revocationRoute).empty(); }));
}

TEST(OrgKey, RemovingAnotherServersKeyKeepsThePersonalAccountAndSignsTheOldServerOutAside) {
  OrgRig o;
  o.imported(o.signedFile("ACME"));
  o.rig.storeSignIn("organization", "org-at");  // left from an earlier sign-in to the file's server
  o.signedInTo("personal");
  ASSERT_TRUE(o.importedState());
  ASSERT_TRUE(o.hasSignIn("organization"));

  // The dispatch chain is busy: the old server's sign-out does not wait for it.
  struct Gate {
    std::promise<void> promise;
    // Opens the gate also when an ASSERT leaves the test early. `gate` is declared after `o` and
    // so destroyed first; otherwise the rig would be torn down with a worker still waiting.
    ~Gate() { open(); }
    void open() {
      // Setting a promise twice throws, and the destructor calls open() again after the test has
      // done so.
      if (!opened) promise.set_value();
      opened = true;
    }
    bool opened = false;
  } gate;
  struct Busy {
    // A static function with parameters, because a coroutine copies those into its frame. Captures
    // of a lambda coroutine stay in the lambda object and could be gone when it resumes.
    static QCoro::Task<> run(AppModel* model, std::shared_future<void> gate) {
      // The wait blocks a worker thread, so the event loop stays free and only the dispatch chain
      // is held up.
      auto wait = [gate](std::stop_token) { gate.wait(); };
      co_await onWorker(*model->env().workers, model, std::move(wait));
    }
  };
  o.rig.model->enqueueDispatch([&, opened = gate.promise.get_future().share()] { return Busy::run(o.rig.model.get(), opened); });

  o.rig.setup.log->clear();
  o.rig.a().removeOrgKey();
  EXPECT_EQ(o.rig.model->orgKey(), OrgKeyState{});
  EXPECT_FALSE(o.storedBytes());
  EXPECT_EQ((*o.rig.a().account)->server.id, "personal");
  EXPECT_EQ(o.calls(), (std::vector<std::string>{"remote.remoteSettingsChanged", "mcp.reloadMCP"}));
  // The gate is still closed here, so a sign-out queued behind the chain would run into the
  // timeout.
  ASSERT_TRUE(pumpUntil([&] { return !o.hasSignIn("organization"); }));
  // Revoked at the provider (the personal account revokes nothing).
  ASSERT_TRUE(pumpUntil([&] { return !o.rig.oidc.requests(oidc_wire::revocationRoute).empty(); }));
  EXPECT_TRUE(o.hasSignIn("personal"));
  EXPECT_EQ(o.rig.savedServer(), "personal");
  // Opened after the checks that need a busy chain; the next line lets the chain finish before the
  // rig goes away.
  gate.open();
  EXPECT_TRUE(pumpUntil([&] { return o.rig.model->dispatchChainIdle(); }));
}

TEST(OrgKey, RefusedFilesKeepTheStoredFileAndTheState) {
  OrgRig o;
  const std::string good = o.signedFile("ACME");
  o.imported(good);
  o.rig.make();
  const OrgKeyState before = o.rig.model->orgKey();
  ASSERT_TRUE(o.importedState());
  // A valid key pair that isn't in the information dictionary: the signature itself is correct,
  // but the key isn't one the build knows.
  const test::Ed25519Key foreign;
  // Each file names "Other" and "/other", so a wrongly accepted one would change both the stored
  // bytes and the state. The expired file is signed with the known key, which leaves its 2001 date
  // as the reason for refusal.
  const std::vector<std::pair<const char*, std::string>> cases{
      {"unsigned", o.file("Other", "/other")},
      {"expired", o.file("Other", "/other", "2001-01-01", &o.key)},
      {"foreign key", o.file("Other", "/other", "2099-12-31", &foreign)},
  };
  for (const auto& [name, bytes] : cases) {
    const auto refused = o.rig.a().importOrgKey(o.picked(bytes));
    ASSERT_TRUE(refused) << name;
    // The import's own text, as a store elsewhere gives it for the same file.
    const auto own = OrgKeyStore(o.rig.t->home.path() / "elsewhere")
                         .importFile(o.picked(bytes), o.rig.model->state().buildSettings, o.rig.t->clock->now());
    ASSERT_FALSE(own) << name;
    EXPECT_EQ(*refused, OrgKeyStore::describe(own.error())) << name;
    EXPECT_EQ(o.storedBytes(), good) << name;
    EXPECT_EQ(o.rig.model->orgKey(), before) << name;
  }
}

TEST(OrgKey, ADeleteThatFailsIsTheNoticeAndTheKeyStays) {
  OrgRig o;
  o.imported(o.signedFile("ACME"));
  // Replaces the delete itself and has to be set before make(). The file is left on disk, as after
  // a real I/O error.
  o.rig.options.removeOrgKeyFile = [](const std::filesystem::path& path) -> std::expected<void, files::FileError> {
    return std::unexpected(files::FileError{EIO, path, "unlink: Input/output error"});
  };
  o.rig.make();
  const OrgKeyState before = o.rig.model->orgKey();
  o.rig.setup.log->clear();
  o.rig.a().removeOrgKey();
  // Built with the stored file's path, so the equal text also shows that the delete was tried on
  // that file.
  const files::FileError failure{EIO, o.stored(), "unlink: Input/output error"};
  EXPECT_EQ(o.rig.notice(), "조직 키 파일을 지우지 못했습니다: " + failure.describe());
  EXPECT_EQ(o.rig.model->orgKey(), before);
  EXPECT_TRUE(o.storedBytes());
  // A failed removal changes nothing, so neither dependant may be told to reload.
  EXPECT_TRUE(o.calls().empty());
}

}  // namespace
}  // namespace quv::app
