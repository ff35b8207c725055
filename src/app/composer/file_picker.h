// FilePicker: the paperclip's chooser of files and folders together. The toolkit's file dialog has no such
// mode, so this is its own (non-native) dialog in the many-files mode whose accept takes a selected folder as
// it is instead of entering it; a double-click still enters a folder.
#pragma once

#include <QtWidgets/QFileDialog>

#include <string>
#include <vector>

namespace quv::app {

class FilePicker final : public QFileDialog {
  Q_OBJECT
 public:
  // Starts in `folder` (empty: the dialog's own choice) with `message` under the file list.
  FilePicker(const QString& folder, const QString& message, QWidget* parent = nullptr);

  // The paths accepted, in the order of the selection.
  const std::vector<std::string>& chosen() const { return chosen_; }

  void accept() override;

 private:
  std::vector<std::string> chosen_;
};

}  // namespace quv::app
