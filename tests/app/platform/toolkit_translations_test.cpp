/*
 * Installs the toolkit's translations into the running application, then reads the texts of
 * freshly built file and message dialogs. The install has to come first, since these dialogs take
 * their texts as they are built.
 */
#include "app/platform/toolkit_translations.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace quv::app {
namespace {

// What the program installs at its start: the standard dialogs then speak the interface language.
TEST(ToolkitTranslations, TheStandardDialogsSpeakTheInterfaceLanguage) {
  ASSERT_TRUE(installToolkitTranslations(*QCoreApplication::instance(), interfaceLanguage));

  QFileDialog files(nullptr, QString(), QString(), QStringLiteral("JSON (*.json)"));
  // Only the toolkit's own dialog has child widgets that can be found by name; a native one would
  // leave the lookups below empty.
  files.setOption(QFileDialog::DontUseNativeDialog);
  const auto* lookIn = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
  const auto* types = files.findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
  ASSERT_NE(lookIn, nullptr);
  ASSERT_NE(types, nullptr);
  // The labels need only differ from the English source text, while Cancel is compared word for
  // word.
  EXPECT_NE(lookIn->text(), QStringLiteral("Look in:"));
  EXPECT_NE(types->text(), QStringLiteral("Files of type:"));
  const auto* buttons = files.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("취소"));

  QMessageBox box;
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("취소"));
}

TEST(ToolkitTranslations, ALanguageWithoutTranslationsInstallsNothing) {
  // Only the return value is checked, as translations from an earlier test may still be installed.
  const bool installed = installToolkitTranslations(*QCoreApplication::instance(), "xx");
  EXPECT_FALSE(installed);
}

}  // namespace
}  // namespace quv::app
