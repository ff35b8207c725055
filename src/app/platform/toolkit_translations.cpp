/*
 * Loads Qt's base catalogue for a language, "ko" giving the name "qtbase_ko", and installs it on
 * the application.
 */
#include "app/platform/toolkit_translations.h"

#include <QtCore/QLibraryInfo>
#include <QtCore/QTranslator>

namespace quv::app {

bool installToolkitTranslations(QCoreApplication& application, std::string_view language) {
  // The application owns the translator, which must outlive this call to keep translating.
  auto* translator = new QTranslator(&application);
  const QString name = QStringLiteral("qtbase_") + QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size()));
  if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace quv::app
