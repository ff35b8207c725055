// A browser store over a recording opener, with the helpers the page tests share: waiting for a page to
// settle, running JavaScript in it, a fixture folder of pages and a port nothing listens on.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QVariant>
#include <QtGui/QImage>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/panes/browser_store.h"
#include "support/app/event_loop.h"
#include "support/app/test_env.h"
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

// A port on 127.0.0.1 that refuses connections (bound once, then closed).
inline std::uint16_t refusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline void writePng(const std::filesystem::path& path) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  image.save(QString::fromStdString(path.string()), "PNG");
}

}  // namespace quv::app::test_browser
