// The MCP servers page over the app model's real MCP topic (the other topics recording, or the real dispatch
// topic), in a temporary home: the page opened offscreen, its rows' texts and tones read back, and the
// published state set directly where a test needs a state no server gives.
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/elided_label.h"
#include "app/model/mcp_rig.h"
#include "app/platform/view_env.h"
#include "app/settings/add_mcp_server.h"
#include "app/settings/mcp_settings.h"
#include "app/style/quv_colors.h"
#include "support/app/recording_notifier.h"

namespace quv::app {

struct PageRig : MCPRig {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<MCPSettings> page;

  ~PageRig() { page.reset(); }

  // The model (when not made yet), its first connect landed, and the page over it.
  MCPSettings& open() {
    if (!model) {
      make();
      bool connected = false;
      const auto watch = QObject::connect(&m().publisher, &Publisher::changed, [&connected](Field field) {
        if (field.is(MCPField::mcpWarnings)) connected = true;
      });
      EXPECT_TRUE(pumpUntil([&] { return connected; }, 60s));
      QObject::disconnect(watch);
    }
    page = std::make_unique<MCPSettings>(*model, *view);
    page->resize(720, 1000);
    page->show();
    pumpTurns(2);
    return *page;
  }

  MCPServerRow* appRow(std::string_view name) const { return page->appRows()->row(name); }
  static std::string text(const QLabel* label) { return label ? label->text().toStdString() : "<none>"; }
  static std::string state(const MCPServerRow* row) {
    return row && !row->stateLabel()->isHidden() ? text(row->stateLabel()) : "<none>";
  }
  static bool inErrorColour(const MCPServerRow* row) {
    return row->stateLabel()->tone().light == QuvColors::danger.light;
  }
  static std::vector<std::string> names(const MCPServerRows* rows) {
    std::vector<std::string> out;
    for (const MCPServerRow* row : rows->rows()) out.push_back(row->row().config.name);
    return out;
  }
  // The texts of a section's labels, in widget order.
  static std::vector<std::string> labels(const QWidget* section) {
    std::vector<std::string> out;
    for (const QLabel* label : section->findChildren<QLabel*>()) {
      // Rows taken out by a refresh are hidden and wait for their deferred deletion: only what shows counts.
      if (label->isVisibleTo(section) && !label->text().isEmpty()) out.push_back(label->text().toStdString());
    }
    return out;
  }
  // The user's settings file's "mcp_servers" as compact JSON.
  std::string savedServers() const {
    auto parsed = JSONValue::parse(readText(settingsFile()));
    if (!parsed) return "<unreadable>";
    const JSONValue* list = parsed->find("mcp_servers");
    return list ? list->jsonString() : "<none>";
  }
};

}  // namespace quv::app
