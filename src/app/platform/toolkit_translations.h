// Qt's own texts in the interface language: the standard dialogs' buttons, labels and file-type lines come
// from the toolkit's installed translations (Debian's qt6-translations-l10n), so a file dialog or a message
// box in the Korean interface reads Korean too. The Linux form of the platform's own localised panels.
#pragma once

#include <QtCore/QCoreApplication>

#include <string_view>

namespace quv::app {

// The interface language; the message tables fall back to it too.
inline constexpr std::string_view interfaceLanguage = "ko";

// Installs the toolkit's translation for `language` on the application; false when none is installed, and
// then Qt's texts stay English.
bool installToolkitTranslations(QCoreApplication& application, std::string_view language);

}  // namespace quv::app
