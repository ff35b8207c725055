// DraftAdds: additions to a draft that finish out of order (images prepared off the GUI thread) applied in
// the order they began. An addition that finishes early waits for every earlier one; one that brings nothing
// still lets the later ones through.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace quv {

class DraftAdds {
 public:
  using Apply = std::function<void()>;

  // The next addition's place in the order.
  std::uint64_t begin() { return next_++; }
  // The addition at `ticket` is ready with what it does to the draft; every ready addition whose turn has
  // come is applied now, in order.
  void finish(std::uint64_t ticket, Apply apply);
  // No addition is waiting.
  bool idle() const { return front_ == next_; }

 private:
  std::uint64_t next_ = 0;
  std::uint64_t front_ = 0;
  std::map<std::uint64_t, Apply> ready_;
};

}  // namespace quv
