// The web-search and usage pages in windows of their own, over an app model with the account topic in the
// scenario's temporary home: Brave Search with its key stored, the relay with an address and a tool order, a
// web_search value that cannot be read; a personal account on the quv service, Langfuse on with both keys
// stored, and a telemetry value that cannot be read.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "scenario.h"

namespace quv::app {
class AppModel;
}  // namespace quv::app

namespace quv::scenarios {

class ServicePagesWindow final : public QWidget {
 public:
  enum class State { webSearch, webSearchRelay, webSearchInvalid, usagePersonal, usageLangfuse, usageInvalid };
  ServicePagesWindow(Context& context, State state, QWidget* parent = nullptr);
  ~ServicePagesWindow() override;

 private:
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
