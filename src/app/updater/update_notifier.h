// UpdateNotifier: how the updater tells the user once of a newly found version (the desktop's notification in
// the app; a recording one in tests).
#pragma once

#include <qcoro/qcorotask.h>

#include <string>

namespace quv::app {

class UpdateNotifier {
 public:
  virtual ~UpdateNotifier() = default;
  // Shows `text`; never fails (a notice that cannot be shown is dropped).
  virtual QCoro::Task<> notify(std::string text) = 0;
};

}  // namespace quv::app
