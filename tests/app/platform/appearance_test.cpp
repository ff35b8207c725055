#include "app/platform/portal_appearance.h"

#include <gtest/gtest.h>

#include <QtDBus/QDBusVariant>

#include <vector>

#include "support/app/event_loop.h"
#include "support/app/fake_portal.h"

namespace quv::app {
namespace {

// A few named colours as the views keep them: each must come out in the new appearance after a switch.
const std::vector<ColorPair> kColours{
    {QColor(0xA5342D), QColor(0xE58A84)},
    {QColor(0x2F6B4A), QColor(0x7FC09A)},
    {QColor(0x2F4A66), QColor(0x9DB6CE)},
};

std::vector<QColor> resolved(const Appearance& appearance) {
  std::vector<QColor> out;
  for (const auto& pair : kColours) out.push_back(appearance.resolve(pair));
  return out;
}

std::vector<QColor> expected(ColorScheme scheme) {
  std::vector<QColor> out;
  for (const auto& pair : kColours) out.push_back(scheme == ColorScheme::dark ? pair.dark : pair.light);
  return out;
}

TEST(PortalAppearance, FollowsThePortalsColourSchemeAndEveryColourResolvesAgain) {
  QUV_SKIP_DBUS_UNDER_TSAN();
  test::PrivateBus bus;
  if (!bus.problem().empty()) GTEST_SKIP() << bus.problem();
  test::FakePortal portal(bus, 1);
  ASSERT_TRUE(portal.ready());

  Appearance appearance;
  std::vector<ColorScheme> heard;
  std::vector<std::vector<QColor>> coloursHeard;
  QObject::connect(&appearance, &Appearance::schemeChanged, [&](ColorScheme scheme) {
    heard.push_back(scheme);
    coloursHeard.push_back(resolved(appearance));
  });
  int fallbacks = 0;
  PortalAppearance source(appearance, bus.connect(QStringLiteral("app")), [&] {
    ++fallbacks;
    return ColorScheme::light;
  });
  ASSERT_TRUE(source.listening());

  // The portal's value at start: dark.
  ASSERT_TRUE(test::pumpUntil([&] { return heard.size() == 1; }));
  EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
  EXPECT_EQ(coloursHeard.back(), expected(ColorScheme::dark));

  portal.setColorScheme(2);
  ASSERT_TRUE(test::pumpUntil([&] { return heard.size() == 2; }));
  EXPECT_EQ(coloursHeard.back(), expected(ColorScheme::light));
  // A peer that only claims to be the portal is not heard. No preference from the portal lets the palette
  // decide (here light: no change), then dark again. Had the impostor's dark been taken, light and dark
  // would each have come once more.
  portal.impostorSetColorScheme(1);
  portal.setColorScheme(0);
  portal.setColorScheme(1);
  ASSERT_TRUE(test::pumpUntil([&] { return fallbacks == 1 && appearance.dark(); }));
  EXPECT_EQ(heard, (std::vector<ColorScheme>{ColorScheme::dark, ColorScheme::light, ColorScheme::dark}));
  EXPECT_EQ(coloursHeard.back(), expected(ColorScheme::dark));
}

TEST(PortalAppearance, WithoutAPortalThePaletteDecides) {
  QUV_SKIP_DBUS_UNDER_TSAN();
  test::PrivateBus bus;
  if (!bus.problem().empty()) GTEST_SKIP() << bus.problem();
  Appearance appearance;
  bool asked = false;
  PortalAppearance source(appearance, bus.connect(QStringLiteral("app")), [&] {
    asked = true;
    return ColorScheme::dark;
  });
  ASSERT_TRUE(test::pumpUntil([&] { return asked; }));
  EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
}

TEST(PortalAppearance, ReadsThePortalsValueInEveryWrapping) {
  const auto wrapped = [](const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); };
  struct Case {
    const char* what;
    QVariant value;
    std::optional<ColorScheme> scheme;
  };
  const std::vector<Case> cases{
      {"dark", QVariant(1u), ColorScheme::dark},
      {"light", QVariant(2u), ColorScheme::light},
      {"no preference", QVariant(0u), std::nullopt},
      {"a value the portal does not define", QVariant(7u), std::nullopt},
      {"a signed number", QVariant(1), ColorScheme::dark},
      {"Read's variant in a variant", wrapped(wrapped(QVariant(1u))), ColorScheme::dark},
      {"a text that looks like a number", QVariant(QStringLiteral("1")), std::nullopt},
      {"nothing", QVariant(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PortalAppearance::fromPortal(c.value), c.scheme) << c.what;
}

}  // namespace
}  // namespace quv::app
