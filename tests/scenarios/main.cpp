// The screenshot program: opens named states of the app's windows over the fake engine and saves what they
// draw as PNG files, so that a person can look at each state in the light and the dark appearance.
//
//   quv_scenarios [--out FOLDER] [--appearance light|dark] [NAME...]   every state named (default: all)
//   quv_scenarios --list
//
// For each state and appearance it writes FOLDER/NAME-APPEARANCE.png (the window, QWidget::grab) and, on a real
// X display (Xvfb under scripts/test), FOLDER/NAME-APPEARANCE-screen.png (the whole screen).
#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>

#include <cstdio>
#include <vector>

#include "scenario.h"
#include "app/platform/toolkit_translations.h"
#include "app/style/quv_style.h"
#include "support/app/fake_portal.h"
#include "support/app/recording_notifier.h"

namespace {

using quv::app::ColorScheme;

const char* nameOf(ColorScheme scheme) { return scheme == ColorScheme::dark ? "dark" : "light"; }

// The desktop the states are shot on: a portal on a private bus whose colour-scheme signal turns the app light
// or dark, as a desktop's setting does (the app's style then sets the toolkit's palette with the named colours).
struct Desktop {
  quv::test::PrivateBus bus;
  std::unique_ptr<quv::test::FakePortal> portal;
  std::unique_ptr<quv::app::ViewEnv> view;

  Desktop() {
    if (bus.problem().empty()) {
      portal = std::make_unique<quv::test::FakePortal>(bus, 2);
      view = quv::app::ViewEnv::following(bus.connect(QStringLiteral("scenarios")),
                                          std::make_unique<quv::test::RecordingNotifier>());
    } else {
      std::fprintf(stderr, "no private bus (%s): the appearance is set without a portal\n", bus.problem().c_str());
      view = quv::app::ViewEnv::fixed(ColorScheme::light, std::make_unique<quv::test::RecordingNotifier>());
    }
    quv::app::QuvStyle::install(*view->appearance);
  }
  bool turn(ColorScheme scheme) {
    if (portal) {
      portal->setColorScheme(scheme == ColorScheme::dark ? 1 : 2);
    } else {
      view->appearance->report(scheme);
    }
    return QTest::qWaitFor([&] { return view->appearance->scheme() == scheme; }, 5000);
  }
};

bool shoot(const quv::scenarios::Scenario& scenario, ColorScheme scheme, Desktop& desktop, const QDir& out) {
  const ColorScheme other = scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
  if (!desktop.turn(scenario.turned ? other : scheme)) {
    std::fprintf(stderr, "%s: the portal's colour scheme did not reach the app\n", scenario.name.c_str());
    return false;
  }
  auto model = quv::test::makeTestEnv();
  quv::test::FakeEngine engine;
  quv::scenarios::Context context{*desktop.view, *model, engine};
  std::unique_ptr<QWidget> window = scenario.open(context);
  window->resize(scenario.size);
  window->move(0, 0);
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) {
    std::fprintf(stderr, "%s: the window was not shown\n", scenario.name.c_str());
    return false;
  }
  if (scenario.turned && !desktop.turn(scheme)) {
    std::fprintf(stderr, "%s: the portal's turn did not reach the app\n", scenario.name.c_str());
    return false;
  }
  QTest::qWait(200);  // let layouts and deferred paints settle
  const QString stem = QString::fromStdString(scenario.name) + QLatin1Char('-') + QLatin1String(nameOf(scheme));
  const QString file = out.filePath(stem + QStringLiteral(".png"));
  if (!window->grab().save(file)) {
    std::fprintf(stderr, "%s: cannot write %s\n", scenario.name.c_str(), qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    const QString screenFile = out.filePath(stem + QStringLiteral("-screen.png"));
    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(screenFile)) {
      std::fprintf(stderr, "%s: cannot write %s\n", scenario.name.c_str(), qPrintable(screenFile));
      return false;
    }
    std::printf("%s\n", qPrintable(screenFile));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The toolkit's own texts (file dialogs, standard buttons) in the interface language, as the program has them.
  quv::app::installToolkitTranslations(app, quv::app::interfaceLanguage);
  Desktop desktop;

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Saves screenshots of the app's windows in named states."));
  parser.addHelpOption();
  const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Lists the states and ends."));
  const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder of the pictures."),
                                     QStringLiteral("folder"), QStringLiteral("."));
  const QCommandLineOption look(QStringLiteral("appearance"), QStringLiteral("light or dark (default: both)."),
                                QStringLiteral("appearance"));
  parser.addOptions({list, outOption, look});
  parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("States to open (default: all)."));
  parser.process(app);

  const auto& scenarios = quv::scenarios::all();
  if (parser.isSet(list)) {
    for (const auto& scenario : scenarios) std::printf("%s\t%s\n", scenario.name.c_str(), scenario.about.c_str());
    return 0;
  }
  std::vector<ColorScheme> schemes{ColorScheme::light, ColorScheme::dark};
  if (parser.isSet(look)) {
    const QString value = parser.value(look);
    if (value == QLatin1String("light")) {
      schemes = {ColorScheme::light};
    } else if (value == QLatin1String("dark")) {
      schemes = {ColorScheme::dark};
    } else {
      std::fprintf(stderr, "--appearance takes light or dark, not %s\n", qPrintable(value));
      return 2;
    }
  }
  std::vector<const quv::scenarios::Scenario*> chosen;
  for (const QString& name : parser.positionalArguments()) {
    const auto found = std::find_if(scenarios.begin(), scenarios.end(),
                                    [&](const auto& scenario) { return scenario.name == name.toStdString(); });
    if (found == scenarios.end()) {
      std::fprintf(stderr, "no state named %s (--list shows them)\n", qPrintable(name));
      return 2;
    }
    chosen.push_back(&*found);
  }
  if (chosen.empty()) {
    for (const auto& scenario : scenarios) chosen.push_back(&scenario);
  }

  const QDir out(parser.value(outOption));
  if (!QDir().mkpath(out.path())) {
    std::fprintf(stderr, "cannot make the folder %s\n", qPrintable(out.path()));
    return 1;
  }
  bool ok = true;
  for (const auto* scenario : chosen) {
    for (ColorScheme scheme : schemes) ok = shoot(*scenario, scheme, desktop, out) && ok;
  }
  return ok ? 0 : 1;
}
