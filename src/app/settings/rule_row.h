// One permission rule as the permissions page lists it: the list's badge (its label on a capsule of its
// colour), the rule in the fixed-pitch font, selectable, and, when the rule can go, a remove button.
#pragma once

#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <string>

#include "app/platform/view_env.h"
#include "core/settings/rule_list.h"

namespace quv::app {

// The colour of a list's badge: allow the success colour, ask the warning colour, deny the error colour.
const ColorPair& ruleListTone(RuleList list);

class RuleBadge : public QWidget {
  Q_OBJECT
 public:
  RuleBadge(RuleList list, const ViewEnv& view, QWidget* parent = nullptr);
  RuleList list() const { return list_; }
  QString text() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RuleList list_;
  const ViewEnv& view_;
  QFont font_;
};

class RuleRow : public QWidget {
  Q_OBJECT
 public:
  // No `remove`: the row has no button. `help` is the button's tool tip.
  RuleRow(RuleList list, const std::string& rule, const ViewEnv& view, std::function<void()> remove = {},
          const QString& help = {}, QWidget* parent = nullptr);
  RuleBadge* badge() const { return badge_; }
  QString rule() const { return rule_; }
  QToolButton* removeButton() const { return remove_; }

 private:
  RuleBadge* badge_;
  QString rule_;
  QToolButton* remove_ = nullptr;
};

// A borderless button with the destructive symbol "minus.circle".
QToolButton* makeRemoveButton(const ViewEnv& view, const QString& help);

}  // namespace quv::app
