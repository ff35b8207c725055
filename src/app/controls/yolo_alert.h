// The question before a session switches to yolo mode (tools run without asking): an application-modal alert
// with the critical icon and three answers. No button answers Return, so a stray key press never says yes;
// Escape cancels.
#pragma once

#include <QtWidgets/QDialog>

#include <string_view>

class QPushButton;

namespace quv::app {

namespace yolo_alert_texts {
inline constexpr std::string_view message = "yolo mode로 바꿀까요?";
inline constexpr std::string_view informative =
    "모든 도구를 묻지 않고 실행합니다. 파일 삭제와 명령 실행도 확인 없이, 격리 없이 실행됩니다. 따로 격리된 "
    "환경에서만 쓰세요.";
inline constexpr std::string_view cancel = "아니오, 취소";
inline constexpr std::string_view once = "예, 위험을 이해했습니다";
inline constexpr std::string_view always = "예, 다음부터 묻지 않기";
}  // namespace yolo_alert_texts

class YoloAlert : public QDialog {
  Q_OBJECT
 public:
  // cancel: no change; once: switch; always: store the consent, then switch.
  enum class Answer { cancel, once, always };

  explicit YoloAlert(QWidget* parent = nullptr);

  // Shows the alert and waits for the answer.
  static Answer ask(QWidget* parent);
  // The answer given; cancel until one is given, and when the alert was closed any other way.
  Answer answer() const { return answer_; }

  QPushButton* button(Answer answer) const;

 private:
  void choose(Answer answer);

  Answer answer_ = Answer::cancel;
  QPushButton* cancel_;
  QPushButton* once_;
  QPushButton* always_;
};

}  // namespace quv::app
