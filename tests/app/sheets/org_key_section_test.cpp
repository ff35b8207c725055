// The organisation key section over the real account topic, with key files signed here with OpenSSL: the rows
// of each state (a broken file's in red), the import through the picker with a refused file's alert, the
// removal and its confirmation, the buttons while a session runs, the doctor checks' line, and the section
// as the account details sheet opened from the account card shows it.
#include "app/sheets/org_key_section.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "app/settings/account_card_view.h"
#include "app/style/quv_colors.h"
#include "org_key_files.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

struct SectionRig : AccountRig {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  // Constructed from the base rig, which is complete by the time members are initialised. It
  // creates the information dictionary if there is none, so the constructor body below can use it
  // without a check.
  OrgKeyFiles files{*this};
  std::unique_ptr<OrgKeySection> section;
  int picks = 0;
  std::optional<std::filesystem::path> chosen;

  // A build without an organisation server of its own: only a key file gives one.
  SectionRig() {
    t->env.info->erase("QuvDesktopOrgOIDCIssuer");
    t->env.info->erase("QuvDesktopOrgAPIURL");
  }
  ~SectionRig() { section.reset(); }
  // A key file that should count as already imported has to be stored before the model is made,
  // here or by an earlier make(). The model is made only if the test has not done so, which lets a
  // test prepare account state first and open the section afterwards.
  OrgKeySection& open(org_key::EmptyTrust trust = org_key::EmptyTrust::refuse) {
    if (!model) make();
    section = std::make_unique<OrgKeySection>(*model, *view, nullptr, trust);
    // Stands in for the file dialog, which would otherwise wait for a user. It counts its calls,
    // so a test can tell that the picker was never opened, and `chosen` left at nullopt acts as a
    // cancelled dialog.
    section->setPicker([this](QWidget*) {
      ++picks;
      return chosen;
    });
    section->resize(480, 300);
    section->show();
    pumpTurns(2);
    return *section;
  }
  Rows rows() const {
    Rows out;
    for (const auto& [label, value] : section->shownRows()) out.emplace_back(label.toStdString(), value.toStdString());
    return out;
  }
  bool removeShown() const { return section->removeButton()->isVisibleTo(section.get()); }
};

// Whether the label draws any pixel near the colour.
bool drawsIn(QLabel* label, const QColor& colour) {
  // The label is rendered and its pixels are searched, so the check covers what is drawn and not
  // just a style setting.
  const QImage image = label->grab().toImage();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Each channel may be off by up to 23, because smoothed text edges blend with the
      // background. A channel of 200 accepts 177 to 223.
      if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
          std::abs(c.blue() - colour.blue()) < 24) {
        return true;
      }
    }
  }
  return false;
}

TEST(OrgKeySection, EachStateShowsItsRows) {
  const QColor red = QuvColors::resolve(QuvColors::danger, ColorScheme::light);
  {
    SCOPED_TRACE("none");
    // Each block has its own rig, so a key file stored for one state cannot reach the next.
    SectionRig r;
    r.open();
    EXPECT_EQ(r.rows(), (Rows{{"조직 키 파일", "가져오지 않음 (빌드 기본 조직 로그인)"}}));
    EXPECT_TRUE(r.section->importButton()->isVisibleTo(r.section.get()));
    EXPECT_FALSE(r.removeShown());
    // Having no key file is a normal state and not a problem for the doctor checks.
    EXPECT_TRUE(r.model->orgKeyProblems().empty());
    EXPECT_FALSE(drawsIn(r.section->values().front(), red));
  }
  {
    SCOPED_TRACE("broken");
    SectionRig r;
    // The file is correctly signed and complete; only its expiry lies in the past, so that alone
    // makes it unusable.
    r.files.imported(r.files.file({.expires = "2001-01-01"}));
    r.open();
    const Rows rows = r.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, "조직 키 파일");
    // Only the prefix is fixed here. The reason after it is compared below with the doctor's line,
    // so both must give the same wording.
    EXPECT_TRUE(rows[0].second.starts_with("쓸 수 없음 — ")) << rows[0].second;
    // A broken file can still be removed, which gives the user a way back to the build's own
    // sign-in.
    EXPECT_TRUE(r.removeShown());
    EXPECT_TRUE(drawsIn(r.section->values().front(), red));
    const std::vector<std::string> problems = r.model->orgKeyProblems();
    ASSERT_EQ(problems.size(), 1u);
    // The prefix is measured in bytes, as substr needs: its 9 characters take 19 bytes in UTF-8.
    // What follows is the bare reason, which the doctor's line carries under its own label.
    EXPECT_EQ(problems[0], "조직 키 파일: " + rows[0].second.substr(std::string("쓸 수 없음 — ").size()));
  }
  {
    SCOPED_TRACE("imported, every member");
    SectionRig r;
    r.files.imported(r.files.file({.name = "에이크미 연구소",
                                   .expires = "2099-12-31",
                                   .updateURL = "https://nexus.acme.example.test/quv",
                                   .dispatchURL = "https://dispatch.acme.example.test/mcp"}));
    r.open();
    EXPECT_EQ(r.rows(), (Rows{{"조직", "에이크미 연구소 (acme)"},
                              {"서명 키", org_key::keyID(r.files.key.publicKey())},
                              {"만료", "2099-12-31까지"},
                              {"업데이트 서버", "키 파일의 기관 Nexus"},
                              {"dispatch 서버", "있음 (조직 로그인 때 연결)"}}));
    EXPECT_TRUE(r.removeShown());
    EXPECT_TRUE(r.model->orgKeyProblems().empty());
    EXPECT_FALSE(drawsIn(r.section->values().front(), red));
  }
  {
    SCOPED_TRACE("imported, no name, key id, expiry or addresses (a build that takes unsigned files)");
    SectionRig r;
    // The model is made first so that the state can be put into the account topic directly,
    // without a file being read or checked. open() then finds the model and keeps it.
    r.make();
    OrgKeyState::Imported bare;
    bare.file.org = "acme";
    bare.server = r.server("organization");
    r.a().replaceOrgKey(OrgKeyState{bare});
    // This trust setting goes with a build that accepts unsigned files, and the signing key row
    // then says that signatures are not checked.
    r.open(org_key::EmptyTrust::acceptUnchecked);
    EXPECT_EQ(r.rows(), (Rows{{"조직", "acme"},
                              {"서명 키", "서명 없음 (이 빌드는 서명을 확인하지 않음)"},
                              {"만료", "없음"},
                              {"업데이트 서버", "기본"},
                              {"dispatch 서버", "없음"}}));
  }
}

TEST(OrgKeySection, ARefusedFileShowsTheAlertAndChangesNothing) {
  SectionRig r;
  // A valid file is already in place, so the test can show that a refused one neither replaces it
  // on disk nor alters the rows.
  const std::string before = r.files.file({.name = "첫 파일"});
  r.files.imported(before);
  OrgKeySection& section = r.open();
  const Rows rows = r.rows();
  // The unsigned file is written to the picker's location, apart from the stored one, so writing
  // it does not itself touch the bytes compared below.
  r.chosen = r.files.picked(r.files.file({.name = "서명 없음"}, false));
  section.importButton()->click();
  EXPECT_EQ(r.picks, 1);
  // The alert is there as soon as click() returns, so it must be shown without blocking; a modal
  // loop would hang the test at the click.
  QMessageBox* alert = section.failureAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->text().toStdString(), "조직 키 파일을 가져오지 못했습니다");
  // Only the presence of a reason is checked, so its wording can change without touching this
  // test.
  EXPECT_FALSE(alert->informativeText().isEmpty());
  ASSERT_EQ(alert->buttons().size(), 1);
  EXPECT_EQ(alert->buttons().front()->text().toStdString(), "확인");
  EXPECT_EQ(r.files.storedBytes(), before);
  EXPECT_EQ(r.rows(), rows);
  alert->buttons().front()->click();
  pumpTurns(2);
  EXPECT_EQ(section.failureAlert(), nullptr);
}

TEST(OrgKeySection, CancellingThePickerOrTheConfirmationChangesNothing) {
  SectionRig r;
  const std::string bytes = r.files.file({.name = "그대로"});
  r.files.imported(bytes);
  OrgKeySection& section = r.open();
  const Rows rows = r.rows();
  // A cancelled picker is not a failure, so no alert may follow.
  r.chosen = std::nullopt;
  section.importButton()->click();
  EXPECT_EQ(r.picks, 1);
  EXPECT_EQ(section.failureAlert(), nullptr);
  EXPECT_EQ(r.rows(), rows);
  section.removeButton()->click();
  QMessageBox* confirm = section.removeConfirmation();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->text().toStdString(), "조직 키 파일을 지울까요?");
  EXPECT_EQ(confirm->informativeText().toStdString(),
            "빌드 기본 조직 로그인으로 돌아갑니다. 지금 조직 계정으로 로그인했으면 로그아웃합니다.");
  // Cancel is reached as a standard button of the message box, while the confirming one is found
  // by its object name in the removal test.
  confirm->button(QMessageBox::Cancel)->click();
  pumpTurns(2);
  EXPECT_EQ(r.files.storedBytes(), bytes);
  EXPECT_EQ(r.rows(), rows);
}

TEST(OrgKeySection, RemovingSignsOutWhenTheServersChangeAndThePanelImportsAgain) {
  SectionRig r;
  r.files.imported(r.files.file({.name = "조직"}));
  // The stored sign-in and the saved server choice must exist before make(), so that the model
  // starts signed in to the organisation from the key file. The wait ensures there is a session
  // for the removal to end.
  r.storeSignIn("organization");
  r.saveServer("organization");
  r.make();
  ASSERT_TRUE(pumpUntil([&] { return r.a().session->has_value(); }));
  OrgKeySection& section = r.open();
  section.removeButton()->click();
  ASSERT_NE(section.removeConfirmation(), nullptr);
  section.removeConfirmation()->findChild<QPushButton*>("confirmRemove")->click();
  pumpTurns(3);
  EXPECT_FALSE(std::filesystem::exists(r.files.stored()));
  EXPECT_EQ(r.rows(), (Rows{{"조직 키 파일", "가져오지 않음 (빌드 기본 조직 로그인)"}}));
  EXPECT_FALSE(r.removeShown());
  // The build has no organisation server of its own: the sign-in there goes with the file.
  EXPECT_TRUE(pumpUntil([&] { return *r.a().account == nullptr; }));

  // The toolkit's own panel, as a user would answer it.
  const std::filesystem::path next = r.files.picked(r.files.file({.name = "새 이름"}), "next.json");
  QFileDialog* seen = nullptr;
  section.setPicker([&](QWidget* parent) -> std::optional<std::filesystem::path> {
    // The panel lives only for this call. `seen` dangles once the lambda returns, so later code
    // may compare it with null but must not use it.
    std::unique_ptr<QFileDialog> panel(OrgKeySection::makePicker(parent, false));
    seen = panel.get();
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept).toStdString(), "가져오기");
    EXPECT_EQ(panel->windowTitle().toStdString(), "관리자에게 받은 조직 키 파일을 고르세요.");
    // exec() below blocks in its own event loop, so the answer is queued beforehand and runs
    // inside that loop. With the panel as context, the timer cannot fire after the panel is gone.
    QTimer::singleShot(0, panel.get(), [&] {
      seen->selectFile(QString::fromStdString(next.string()));
      // accept is a protected slot in QFileDialog, so it is invoked by name through the
      // meta-object.
      QMetaObject::invokeMethod(seen, "accept");
    });
    if (panel->exec() != QDialog::Accepted) return std::nullopt;
    return std::filesystem::path(panel->selectedFiles().front().toStdString());
  });
  section.importButton()->click();
  ASSERT_NE(seen, nullptr);
  pumpTurns(2);
  EXPECT_EQ(section.failureAlert(), nullptr);
  EXPECT_EQ(r.rows().front(), (std::pair<std::string, std::string>{"조직", "새 이름 (acme)"}));
  EXPECT_TRUE(r.removeShown());
}

TEST(OrgKeySection, WhileASessionRunsTheButtonsAreOffButTheRowsFollow) {
  SectionRig r;
  OrgKeySection& section = r.open();
  // A run placed in the state map is enough to count as running; no engine session is started.
  // Clearing the map further down ends it.
  r.model->state().runs.modify([&](StringMap<std::shared_ptr<SessionRun>>& runs) {
    runs["s-1"] = std::make_shared<SessionRun>("s-1", r.t->clock->now());
  });
  pumpTurns(2);
  EXPECT_FALSE(section.importButton()->isEnabled());
  EXPECT_FALSE(section.removeButton()->isEnabled());
  // The import goes through the account topic and not the button. It succeeds during a run, so the
  // block belongs to the section's controls, while the rows keep following the topic.
  ASSERT_EQ(r.a().importOrgKey(r.files.picked(r.files.file({.name = "실행 중"}))), std::nullopt);
  pumpTurns(2);
  EXPECT_EQ(r.rows().front(), (std::pair<std::string, std::string>{"조직", "실행 중 (acme)"}));
  r.chosen = r.files.picked(r.files.file({.name = "다른 것"}), "other.json");
  // Calling pick() directly bypasses the disabled button, so pick() has to check for a running
  // session itself. The picker count staying at 0 shows that it stops before asking for a file.
  section.pick();
  EXPECT_EQ(r.picks, 0);
  r.model->state().runs.modify([](StringMap<std::shared_ptr<SessionRun>>& runs) { runs.clear(); });
  pumpTurns(2);
  EXPECT_TRUE(section.importButton()->isEnabled());
  EXPECT_TRUE(section.removeButton()->isEnabled());
}

TEST(OrgKeySection, TheAccountCardsDetailsSheetHoldsTheSection) {
  SectionRig r;
  r.make();
  AccountCardView card(*r.model, *r.view);
  card.show();
  pumpTurns(2);
  QTest::mouseClick(card.detailsButton(), Qt::LeftButton);
  AccountDetailsSheet* sheet = card.detailsSheet();
  ASSERT_NE(sheet, nullptr);
  OrgKeySection* section = sheet->orgKeySection();
  ASSERT_NE(section, nullptr);
  // The section must sit in the slot the sheet reserves for it, not merely exist somewhere in the
  // sheet.
  EXPECT_EQ(section->parentWidget(), sheet->orgKeySlot());
  EXPECT_TRUE(section->isVisible());
  const std::filesystem::path file = r.files.picked(r.files.file({.name = "카드에서"}));
  // The sheet creates its own section, so the rig's picker is not installed there and this one has
  // to be set before the click.
  section->setPicker([&](QWidget*) { return std::optional(file); });
  section->importButton()->click();
  pumpTurns(2);
  EXPECT_EQ(section->shownRows().front().second.toStdString(), "카드에서 (acme)");
  // The card follows the key: its sign-in now offers the organisation's server.
  EXPECT_EQ(card.servers().front().id, "organization");
  // The sheet is closed and given turns to finish before the card that opened it goes out of
  // scope.
  sheet->reject();
  pumpTurns(2);
}

}  // namespace
}  // namespace quv::app
