#include "app/updater/app_updater.h"

#include <QtCore/QDateTime>

#include <fstream>
#include <mutex>

namespace quv::app {
namespace {

std::mutex logLock;
std::optional<std::filesystem::path> logFile;

}  // namespace

AppUpdater::AppUpdater(std::filesystem::path dataFolder, QObject* parent)
    : QObject(parent), dataFolder_(std::move(dataFolder)) {}

AppUpdater::~AppUpdater() = default;

void AppUpdater::setNotice(std::optional<std::string> text) {
  notice_ = std::move(text);
  emit changed();
}

void AppUpdater::setShowSheet(bool show) {
  showSheet_ = show;
  emit changed();
}

std::optional<std::filesystem::path> AppUpdater::quitLog() {
  std::lock_guard g(logLock);
  return logFile;
}

void AppUpdater::setQuitLog(std::optional<std::filesystem::path> file) {
  std::lock_guard g(logLock);
  logFile = std::move(file);
}

void AppUpdater::note(std::string_view text, const std::optional<std::filesystem::path>& file) {
  if (!file) return;
  const std::string stamp =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
  std::lock_guard g(logLock);
  std::ofstream out(*file, std::ios::app | std::ios::binary);
  if (!out) return;
  out << stamp << ' ' << text << '\n';
}

void AppUpdater::startupCheck(const LoadedSettings&, const std::optional<std::string>&, bool) {}

void AppUpdater::installOnQuit(const LoadedSettings&) {}

void AppUpdater::relaunch(const std::filesystem::path&, const std::filesystem::path&) {}

}  // namespace quv::app
