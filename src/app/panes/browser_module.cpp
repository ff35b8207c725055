#include "app/panes/browser_module.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QOpenGLContext>
#include <QtWidgets/QLabel>

#include <dlfcn.h>

#include <cstdio>
#include <system_error>
#include <utility>

#include "core/settings/quv_strings.h"

// Qt's own setter of the context every OpenGL context of the app shares (exported by QtGui, which sets it
// itself when the attribute below is given before the application exists).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace quv::app {

namespace {

// Qt WebEngine draws its pages through OpenGL contexts that share with one made for the whole app. The program
// makes that context here, just before it loads WebEngine, rather than at start-up: asking for it before the
// application exists loads the OpenGL driver (under Xvfb the software one, tens of milliseconds) on every
// launch. Nothing made before it needed to share: the window itself draws without OpenGL.
void makeShareContext() {
  if (QOpenGLContext::globalShareContext() != nullptr) return;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Kept to the end of the process: Qt WebEngine may use it until its own shutdown, late in the application's
  // destruction.
  auto* context = new QOpenGLContext();
  context->create();
  qt_gl_set_global_share_context(context);
}

}  // namespace

BrowserLoader::BrowserLoader(std::filesystem::path folder, BrowserPageSetup setup)
    : folder_(std::move(folder)), setup_(std::move(setup)) {}

BrowserLoader::~BrowserLoader() { stop(); }

std::filesystem::path BrowserLoader::programFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

BrowserModule* BrowserLoader::module() {
  if (module_ != nullptr || failed_) return module_;
  const std::string file = (folder_ / browserModuleFile).string();
  makeShareContext();
  // Every symbol now, so that a module that does not fit the program fails here rather than midway.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = handle != nullptr ? ::dlsym(handle, browserModuleEntry) : nullptr;
  if (entry == nullptr) {
    failed_ = true;
    const char* why = ::dlerror();
    why_ = why != nullptr ? why : file;
    std::fprintf(stderr, "quv: the browser pane cannot be loaded: %s\n", why_.c_str());
    return nullptr;
  }
  module_ = reinterpret_cast<BrowserModule* (*)()>(entry)();
  module_->start(setup_);
  return module_;
}

QWidget* BrowserLoader::pane(const SessionMeta& session, ViewEnv& view, PaneLayout& layout, Opener* opener) {
  BrowserModule* loaded = module();
  if (loaded != nullptr) return loaded->pane(session, view, layout, opener);
  auto* said = new QLabel(QString::fromStdString(missingText()));
  said->setObjectName(QStringLiteral("browserMissing"));
  said->setTextFormat(Qt::PlainText);
  said->setWordWrap(true);
  said->setAlignment(Qt::AlignCenter);
  said->setMargin(24);
  said->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return said;
}

std::string BrowserLoader::missingText() const {
  std::error_code error;
  if (!std::filesystem::exists(folder_ / browserModuleFile, error)) {
    return QuvStrings::t("desktop.browser.moduleMissing", {{"file", browserModuleFile}, {"folder", folder_.string()}});
  }
  return QuvStrings::t("desktop.browser.moduleUnloadable", {{"error", why_}});
}

void BrowserLoader::stop() {
  if (module_ != nullptr) module_->stop();
}

BrowserPage& BrowserLoader::page(std::string_view session, const std::string& folder) {
  BrowserModule* loaded = module();
  return loaded != nullptr ? loaded->pages().page(session, folder) : noPage_;
}

std::optional<std::string> BrowserLoader::showing(std::string_view session) const {
  return module_ != nullptr ? module_->pages().showing(session) : std::nullopt;
}

void BrowserLoader::reload(std::string_view session) {
  if (module_ != nullptr) module_->pages().reload(session);
}

void BrowserLoader::remove(std::string_view session) {
  if (module_ != nullptr) module_->pages().remove(session);
}

}  // namespace quv::app
