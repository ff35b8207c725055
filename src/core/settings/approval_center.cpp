/*
 * Lets agent threads block on a question until another thread answers it. ask() queues a slot and
 * sleeps; answer() fills the oldest slot and cancelAll() fills them all, then both wake the
 * sleepers. One mutex guards the queue, the shown question and the callback, which runs after the
 * mutex is released so that it may call back into the centre.
 */
#include "core/settings/approval_center.h"

#include <utility>

namespace quv {

std::shared_ptr<ApprovalCenter> ApprovalCenter::make() { return std::make_shared<ApprovalCenter>(Key{}); }

Agent::Approval ApprovalCenter::handler() {
  return [weak = weak_from_this()](const ToolApprovalRequest& request) {
    auto centre = weak.lock();
    if (!centre) return ApprovalDecision::deny(std::string(appClosed));
    return centre->ask(request);
  };
}

ApprovalDecision ApprovalCenter::ask(ToolApprovalRequest request) {
  // Shared because the slot leaves the queue when answered, before the asking thread has read the
  // answer.
  auto slot = std::make_shared<Slot>(Slot{std::move(request), std::nullopt});
  std::function<void()> notify;
  {
    std::lock_guard g(lock);
    waiting_.push_back(slot);
    notify = updatePending();
  }
  if (notify) notify();
  std::unique_lock g(lock);
  // The condition also covers an answer that came before the wait began, for example from the
  // callback just run.
  answered_.wait(g, [&] { return slot->answer.has_value(); });
  return std::move(*slot->answer);
}

void ApprovalCenter::answer(ApprovalDecision decision) {
  std::function<void()> notify;
  {
    std::lock_guard g(lock);
    if (waiting_.empty()) return;
    waiting_.front()->answer = std::move(decision);
    waiting_.pop_front();
    notify = updatePending();
  }
  // All askers share one condition variable; waking a single one could pick a thread whose slot is
  // still empty.
  answered_.notify_all();
  if (notify) notify();
}

void ApprovalCenter::cancelAll(std::string_view reason) {
  std::function<void()> notify;
  {
    std::lock_guard g(lock);
    std::deque<std::shared_ptr<Slot>> taken;
    taken.swap(waiting_);
    for (auto& slot : taken) slot->answer = ApprovalDecision::deny(std::string(reason));
    notify = updatePending();
  }
  answered_.notify_all();
  if (notify) notify();
}

std::optional<ToolApprovalRequest> ApprovalCenter::pending() const {
  std::lock_guard g(lock);
  return pending_;
}

std::size_t ApprovalCenter::waitingCount() const {
  std::lock_guard g(lock);
  return waiting_.size();
}

void ApprovalCenter::setOnChange(std::function<void()> onChange) {
  std::lock_guard g(lock);
  onChange_ = std::move(onChange);
}

std::function<void()> ApprovalCenter::updatePending() {
  std::optional<ToolApprovalRequest> head;
  if (!waiting_.empty()) head = waiting_.front()->request;
  // A question queued behind the head changes nothing shown, so the empty function tells the
  // caller to skip the callback.
  if (head == pending_) return {};
  pending_ = std::move(head);
  return onChange_;
}

}  // namespace quv
