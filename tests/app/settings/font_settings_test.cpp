/*
 * Drives the font settings page over an in-memory preference store and checks that a chosen
 * family, a moved size control and a reset reach the store, while the preview, labels and reset
 * button follow. A test seeds the store if it needs to, calls open for the chat or terminal area
 * and works on the section it gets back. Expected family names come from a pinned font setup, so
 * SetUp must pass first. The last test feeds the colour scheme in through a fake portal on a
 * private bus.
 */
#include "app/settings/font_section.h"

#include <gtest/gtest.h>

#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>

#include <memory>

#include "app/platform/portal_appearance.h"
#include "app/settings/font_preview.h"
#include "app/style/quv_button.h"
#include "support/app/event_loop.h"
#include "support/app/fake_portal.h"

namespace quv::app {
namespace {

using Area = font_preferences::Area;

class FontPage : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no family check runs
    // against the machine's own fonts.
    ASSERT_TRUE(qEnvironmentVariableIsSet("FONTCONFIG_FILE")) << "run through ctest: the fonts are pinned there";
  }
  // A second call replaces the page, so a section reference from an earlier call must not be used
  // after it.
  FontSection& open(Area area) {
    page = std::make_unique<FontSettings>(preferences, appearance, icons);
    page->show();
    return area == Area::chat ? *page->chat() : *page->terminal();
  }
  std::string storedFamily(Area area) const {
    return preferences.store().text(font_preferences::familyKey(area)).value_or("<none>");
  }
  std::optional<double> storedSize(Area area) const {
    return preferences.store().number(font_preferences::sizeKey(area));
  }
  // QFontInfo names the font that was matched, not the one asked for, so a missing family reports
  // its fallback.
  static QString infoFamily(const QFont& font) { return QFontInfo(font).family(); }

  Preferences preferences{std::make_shared<MemoryDefaults>()};
  Appearance appearance;
  BundledIcons icons;
  // Declared last so that it is destroyed first, before the preferences, appearance and icons it
  // was built over.
  std::unique_ptr<FontSettings> page;
};

TEST_F(FontPage, FamiliesLeaveOutHiddenNamesAndGenericAliases) {
  // The database itself lists fontconfig's aliases, and "Monospace" as fixed-pitch.
  ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Monospace")));
  ASSERT_TRUE(QFontDatabase::isFixedPitch(QStringLiteral("Monospace")));
  EXPECT_EQ(AppFonts::families(Area::terminal), QStringList{QStringLiteral("DejaVu Sans Mono")});
  const QStringList chat = AppFonts::families(Area::chat);
  EXPECT_TRUE(chat.contains(QStringLiteral("DejaVu Sans")));
  EXPECT_TRUE(chat.contains(QStringLiteral("DejaVu Sans Mono")));
  for (const QString& name : chat) {
    EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
    for (const char* generic : {"Sans Serif", "Serif", "Monospace"})
      EXPECT_NE(name.compare(QLatin1String(generic), Qt::CaseInsensitive), 0) << name.toStdString();
  }
  // removeDuplicates changes the list and returns how many entries it took out, hence the copy.
  EXPECT_EQ(QStringList(chat).removeDuplicates(), 0);
  // The chat list keeps the font database's order.
  QStringList database = QFontDatabase::families();
  // With the names the chat list leaves out removed, the two lists are equal only if their order
  // agrees.
  database.removeIf([&](const QString& name) { return !chat.contains(name); });
  EXPECT_EQ(chat, database);
}

TEST_F(FontPage, ASavedFamilyThatIsGoneStaysSelectedAndThePreviewFallsBack) {
  preferences.setText(font_preferences::familyKey(Area::terminal), "Gone Mono");
  preferences.setNumber(font_preferences::sizeKey(Area::terminal), 15);
  FontSection& section = open(Area::terminal);
  QComboBox& picker = *section.picker();
  ASSERT_GE(picker.count(), 4);
  EXPECT_EQ(picker.itemText(0), QStringLiteral("시스템 고정폭"));
  EXPECT_EQ(picker.itemText(1), QStringLiteral("Gone Mono (없음)"));
  // The missing family keeps a row of its own at 1, and the divider takes 2, so the first
  // installed family is at 3.
  EXPECT_EQ(picker.currentIndex(), 1);
  EXPECT_EQ(picker.itemText(3), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(picker.count(), 4) << "system row, missing row, divider, DejaVu Sans Mono";
  const QFont shown = section.preview()->sampleFont();
  EXPECT_EQ(shown.pixelSize(), 15);
  EXPECT_EQ(infoFamily(shown), infoFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
  EXPECT_EQ(section.sizeLabel()->text(), QStringLiteral("15pt"));
  EXPECT_EQ(storedFamily(Area::terminal), "Gone Mono") << "showing the page writes nothing";

  // Choosing an installed family writes it at once; the missing row goes.
  picker.setCurrentIndex(3);
  EXPECT_EQ(storedFamily(Area::terminal), "DejaVu Sans Mono");
  EXPECT_EQ(picker.findText(QStringLiteral("Gone Mono (없음)")), -1);
  EXPECT_EQ(infoFamily(section.preview()->sampleFont()), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(section.preview()->sampleFont().weight(), QFont::Normal);
}

TEST_F(FontPage, TheFirstRowStoresTheEmptyFamilyAndShowsTheSystemFont) {
  for (Area area : {Area::chat, Area::terminal}) {
    // Seeding another family first makes row 0 a real change; selecting the current row again
    // would emit nothing.
    preferences.setText(font_preferences::familyKey(area), "DejaVu Serif");
    FontSection& section = open(area);
    section.picker()->setCurrentIndex(0);
    EXPECT_EQ(storedFamily(area), "");
    const auto system = area == Area::chat ? QFontDatabase::GeneralFont : QFontDatabase::FixedFont;
    EXPECT_EQ(infoFamily(section.preview()->sampleFont()), infoFamily(QFontDatabase::systemFont(system)));
  }
}

TEST_F(FontPage, ResetIsOnlyEnabledAwayFromTheDefaults) {
  FontSection& section = open(Area::chat);
  QuvButton& reset = *section.resetButton();
  EXPECT_FALSE(reset.isEnabled());
  section.slider()->setValue(14);
  EXPECT_TRUE(reset.isEnabled());
  reset.click();
  EXPECT_EQ(storedFamily(Area::chat), "");
  EXPECT_EQ(storedSize(Area::chat), 13);
  EXPECT_FALSE(reset.isEnabled());
  EXPECT_EQ(section.slider()->value(), 13);
  EXPECT_EQ(section.stepper()->value(), 13);
  // The size is back at 13 here, so the family alone must enable the button.
  section.picker()->setCurrentIndex(section.picker()->findText(QStringLiteral("DejaVu Serif")));
  EXPECT_TRUE(reset.isEnabled());
}

TEST_F(FontPage, SizeControlsStayWithin9To32InWholePointsAndWriteAtOnce) {
  FontSection& section = open(Area::terminal);
  // The spy starts after the page is open. One change for the slider's move shows that the stepper
  // following to 20 does not write a second time.
  QSignalSpy changes(&preferences, &Preferences::changed);
  section.slider()->setValue(20);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes.front().front().toString(), QStringLiteral("quv.font.terminal.size"));
  EXPECT_EQ(storedSize(Area::terminal), 20);
  EXPECT_EQ(section.stepper()->value(), 20);
  EXPECT_EQ(section.preview()->sampleFont().pixelSize(), 20);
  // Out-of-range values are clamped and not refused: 99 is stored as 32, and 2 further down as 9.
  section.stepper()->setValue(99);
  EXPECT_EQ(storedSize(Area::terminal), 32);
  EXPECT_EQ(section.slider()->value(), 32);
  section.slider()->setValue(2);
  EXPECT_EQ(storedSize(Area::terminal), 9);
  EXPECT_EQ(section.stepper()->value(), 9);
  EXPECT_EQ(section.sizeLabel()->text(), QStringLiteral("9pt"));
  // A stored fraction shows, and is written back, whole.
  preferences.setNumber(font_preferences::sizeKey(Area::terminal), 12.6);
  // 12.6 is rounded to 13, not cut to 12.
  EXPECT_EQ(section.slider()->value(), 13);
  EXPECT_EQ(section.sizeLabel()->text(), QStringLiteral("13pt"));
}

TEST_F(FontPage, ThePreviewIsFieldColouredAndFollowsThePortal) {
  QUV_SKIP_DBUS_UNDER_TSAN();
  test::PrivateBus bus;
  if (!bus.problem().empty()) GTEST_SKIP() << bus.problem();
  test::FakePortal portal(bus, 2);
  ASSERT_TRUE(portal.ready());
  PortalAppearance source(appearance, bus.connect(QStringLiteral("app")), [] { return ColorScheme::light; });
  ASSERT_TRUE(source.listening());

  FontSection& section = open(Area::chat);
  FontPreview* preview = section.preview();
  // Each grab renders the widget again, so the pixel shows the colours in force at the time of the
  // call.
  const auto corner = [&] { return preview->grab().toImage().pixelColor(12, 3).rgb(); };
  EXPECT_EQ(corner(), 0xFFFFFFFFu);
  portal.setColorScheme(1);
  // The portal's change arrives through the event loop, so the colour can only be compared once
  // the appearance has turned dark.
  ASSERT_TRUE(test::pumpUntil([&] { return appearance.dark(); }));
  // The same preview object must recolour itself; a rebuilt one would also leave the pointer held
  // by corner stale.
  EXPECT_EQ(section.preview(), preview);
  EXPECT_EQ(corner(), 0xFF0A0D10u);
}

}  // namespace
}  // namespace quv::app
