// A browser store over a recording opener, with the helpers the page tests share: waiting for a page to
// settle, running JavaScript in it, a fixture folder of pages and a port nothing listens on.
#pragma once

#include <QtCore/QVariant>
#include <QtGui/QImage>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/panes/browser/browser_store.h"
#include "support/app/event_loop.h"
#include "support/app/test_env.h"
#include "support/loopback_port.h"
#include "support/temp_dir.h"

namespace quv::app::test_browser {

using namespace std::chrono_literals;

struct BrowserRig {
  explicit BrowserRig(std::chrono::milliseconds timeout = 60s)
      : store(BrowserPageSetup{.opener = &opener, .timeout = timeout, .home = home.path().string()}) {}

  // Loads and waits for the finish or failure.
  static bool loadAndSettle(browser::BrowserPage& page, const QUrl& url) {
    bool started = false;
    auto connection = QObject::connect(&page, &browser::BrowserPage::changed, [&] { started = started || page.loading(); });
    page.load(url);
    const bool done = test::pumpUntil([&] { return started && !page.loading(); }, 20s);
    QObject::disconnect(connection);
    return done;
  }
  // The script's value once the page answered.
  static QVariant js(browser::BrowserPage& page, const QString& script) {
    std::optional<QVariant> answer;
    page.view()->page()->runJavaScript(script, [&](const QVariant& value) { answer = value; });
    test::pumpUntil([&] { return answer.has_value(); }, 10s);
    return answer.value_or(QVariant());
  }

  test::TempDir home;
  test::RecordingOpener opener;
  BrowserStore store;
};

inline std::uint16_t refusedPort() { return test::unusedLoopbackPort(); }

inline void writePng(const std::filesystem::path& path) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  image.save(QString::fromStdString(path.string()), "PNG");
}

}  // namespace quv::app::test_browser
