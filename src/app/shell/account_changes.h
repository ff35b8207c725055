// The app's account topic: it publishes the account, the pending account and the sign-in sheet's state on a
// publisher of its own, apart from the model's, so the window's views watch that one too. Nothing under a
// stand-in topic.
#pragma once

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"

namespace quv::app {

inline AccountModels* accountModels(AppModel& model) {
  return dynamic_cast<AccountModels*>(model.topics().account.get());
}

}  // namespace quv::app
