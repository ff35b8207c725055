// The badge of the settings layer that supplies a value: a small capsule with the layer's name ("기본값" when
// no layer holds the key), its text in the badge colour on the same colour at 15 % opacity: the warning
// colour for the project, local and managed layers, the secondary ink otherwise.
#pragma once

#include <QtWidgets/QLabel>

#include <optional>

#include "app/platform/view_env.h"
#include "core/settings/settings_layer.h"

namespace quv::app {

class LayerBadge : public QLabel {
  Q_OBJECT
 public:
  LayerBadge(std::optional<SettingsLayer> layer, const ViewEnv& view, QWidget* parent = nullptr);
  void setLayer(std::optional<SettingsLayer> layer);
  std::optional<SettingsLayer> layer() const { return layer_; }
  // The project, local and managed layers' badges are amber.
  bool amber() const;
  // The badge colour in the current appearance.
  QColor tone() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void restyle();

  std::optional<SettingsLayer> layer_;
  const ViewEnv& view_;
};

}  // namespace quv::app
