// IdleWatch: the idle watchdog of one attempt of one model call. Once armed (the answer's first line has
// arrived), a watchdog thread stops the reader when the stream has carried no content for the idle limit:
// lines that carry none (keep-alive pings, comments) are no progress. It never fires while a line is being
// handled: when the limit passed during one, it fires as the wait for the next line begins. It fires at most
// once.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "engine/base/clock.h"

namespace quv {

class IdleWatch {
 public:
  // `idle` in seconds; 0 or less means the watch never arms.
  IdleWatch(double idle, std::shared_ptr<Clock> clock);
  ~IdleWatch();  // stops and joins the watchdog
  IdleWatch(const IdleWatch&) = delete;
  IdleWatch& operator=(const IdleWatch&) = delete;

  double idle() const { return idle_; }
  // Registers the reader to stop when the watch fires; stopped at once when it has fired already.
  void setReader(std::stop_source reader);
  // Starts the watchdog once, counting the quiet time from now; nothing when the limit is off, or when
  // armed or stopped already.
  void arm();
  // The stream carried content now: the quiet time starts again.
  void progress();
  // Around every wait for a line: the wait began / the wait is over (a line is being handled).
  void beginWait();
  void endWait();
  // The stream is over: the watchdog ends (this call waits for it).
  void stop();
  bool fired() const;
  bool armed() const;

 private:
  void watch(std::stop_token token);

  const double idle_;
  const Duration limit_;
  const std::shared_ptr<Clock> clock_;
  mutable std::mutex lock;
  MonoTime quietSince_{};
  bool waiting_ = false;
  bool armed_ = false;
  bool stopped_ = false;
  bool fired_ = false;
  bool overdue_ = false;  // the limit passed while a line was handled
  std::optional<std::stop_source> reader_;
  std::jthread watchdog_;
};

}  // namespace quv
