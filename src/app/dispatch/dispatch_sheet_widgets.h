// The small pieces the dispatch sheets are drawn with: a plain-text label in a named colour and text style,
// the centred "loading" view, and a box tinted with the secondary colour behind a message body.
#pragma once

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <string_view>

#include "app/controls/elided_label.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_form.h"

namespace quv::app {

// A word-wrapped plain-text label named `name`: text from other sessions is never read as markup.
ToneLabel* sheetLabel(const ViewEnv& view, const ColorPair& tone, TextStyle style, std::string_view name);
// A busy indicator over "불러오는 중…", centred in the space it gets; named "loading".
QWidget* loadingView(const ViewEnv& view);

// A rounded box filled with the secondary colour at `opacity`.
class TintedBox : public QWidget {
  Q_OBJECT
 public:
  TintedBox(const ViewEnv& view, qreal opacity, qreal radius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ViewEnv& view_;
  qreal opacity_;
  qreal radius_;
};

}  // namespace quv::app
