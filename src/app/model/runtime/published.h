// Published state: a model topic's members that views watch. A Publisher (one per topic) emits
// changed(Field) once per change; each Published<T> member names its field as (topic, field number), the topic
// being the type of the field enum the topic declares for itself, so no header lists every topic's fields.
#pragma once

#include <QtCore/QObject>

#include <compare>
#include <cstddef>
#include <functional>
#include <typeindex>
#include <utility>

#include "app/model/runtime/main_thread.h"

namespace quv::app {

struct Field {
  std::type_index topic = typeid(void);
  int number = 0;

  // The field of a topic's own enum: Field::of(SessionsField::title).
  template <class Enum>
    requires std::is_enum_v<Enum>
  static Field of(Enum field) {
    return Field{typeid(Enum), static_cast<int>(field)};
  }
  template <class Enum>
  bool is(Enum field) const {
    return topic == typeid(Enum) && number == static_cast<int>(field);
  }
  friend bool operator==(const Field&, const Field&) = default;
  friend auto operator<=>(const Field& a, const Field& b) {
    if (auto c = a.topic <=> b.topic; c != 0) return c;
    return a.number <=> b.number;
  }
};

// The change signal of one topic's published members; lives on the main thread.
class Publisher : public QObject {
  Q_OBJECT
 public:
  explicit Publisher(QObject* parent = nullptr) : QObject(parent) {}
 signals:
  void changed(quv::app::Field field);
};

template <class T>
class Published {
 public:
  template <class Enum>
  Published(Publisher& publisher, Enum field, T initial = T{})
      : publisher_(publisher), field_(Field::of(field)), value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }
  Field field() const { return field_; }

  // Stores the value and emits once, whether or not it differs.
  Published& operator=(T value) {
    QUV_REQUIRE_MAIN_THREAD();
    value_ = std::move(value);
    emit publisher_.changed(field_);
    return *this;
  }
  // Stores and emits only when the value differs from the current one; gives whether it did.
  bool setIfChanged(T value)
    requires std::equality_comparable<T>
  {
    if (value_ == value) return false;
    *this = std::move(value);
    return true;
  }
  // Changes the value in place (no copy) and emits once afterwards.
  template <class F>
  void modify(F&& change) {
    QUV_REQUIRE_MAIN_THREAD();
    std::invoke(std::forward<F>(change), value_);
    emit publisher_.changed(field_);
  }
  // Changes the value in place without a change signal: only for a change that nothing reading the value can
  // tell (what it keeps in memory, not what it holds).
  template <class F>
  void modifyUnseen(F&& change) {
    QUV_REQUIRE_MAIN_THREAD();
    std::invoke(std::forward<F>(change), value_);
  }

 private:
  Publisher& publisher_;
  Field field_;
  T value_;
};

}  // namespace quv::app

Q_DECLARE_METATYPE(quv::app::Field)
