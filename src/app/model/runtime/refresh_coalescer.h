// RefreshCoalescer: a view's side of published state. However many changes arrive in one event-loop turn,
// the view refreshes once, in the next turn, and is told every field that changed (each once, in order).
#pragma once

#include <QtCore/QObject>

#include <vector>

#include "app/model/runtime/published.h"

namespace quv::app {

class RefreshCoalescer : public QObject {
  Q_OBJECT
 public:
  explicit RefreshCoalescer(QObject* parent = nullptr) : QObject(parent) {}
  // Collects the publisher's changes (for as long as both exist).
  void watch(const Publisher& publisher);
  // Marks a field changed and schedules the refresh.
  void mark(const Field& field);

 signals:
  void refresh(const std::vector<quv::app::Field>& fields);

 private:
  void flush();

  std::vector<Field> pending_;
  bool scheduled_ = false;
};

}  // namespace quv::app
