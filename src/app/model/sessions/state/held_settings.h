// HeldSettings: while a send assembles its run, the effective settings of the session's folder and the
// folder-trust answers, each read at the first ask and then given to every later ask of the same send.
// HeldSettings::Scope holds them for one send and gives the outer hold back when it ends (a send started
// inside another holds its own).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/settings/loaded_settings.h"

namespace quv::app {

struct HeldSettings {
  std::string folder;
  std::shared_ptr<const LoadedSettings> loaded;  // none until first asked for
  // Folder to whether it is trusted, as first answered in this send; shared with the checks handed out.
  std::shared_ptr<std::map<std::string, bool, std::less<>>> trusted =
      std::make_shared<std::map<std::string, bool, std::less<>>>();

  class Scope;
};

class HeldSettings::Scope {
 public:
  Scope(std::optional<HeldSettings>& slot, std::string folder)
      : slot_(slot), outer_(std::exchange(slot, HeldSettings{std::move(folder), nullptr})) {}
  ~Scope() { slot_ = std::move(outer_); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  std::optional<HeldSettings>& slot_;
  std::optional<HeldSettings> outer_;
};

}  // namespace quv::app
