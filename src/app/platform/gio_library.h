// GioLibrary: GIO and the GObject it brings, loaded when first needed rather than linked, so that the program
// starts without them and the half a dozen libraries GIO links: the network monitor is set up on a thread of
// its own once the toolkit runs. The table holds the functions the monitor's code calls, under the libraries'
// own names and types (their headers are compiled against, the libraries are not linked); g_signal_connect,
// a macro of the headers, is written out as the call it stands for.
#pragma once

// GLib's headers come first: Qt defines `signals` as a keyword, which GIO uses as a member name.
#include <gio/gio.h>

#include <optional>
#include <string>

namespace quv::app {

struct GioLibrary {
  decltype(&::g_network_monitor_get_default) g_network_monitor_get_default;
  decltype(&::g_network_monitor_get_network_available) g_network_monitor_get_network_available;
  decltype(&::g_signal_connect_data) g_signal_connect_data;
  decltype(&::g_signal_handler_disconnect) g_signal_handler_disconnect;

  // The library's file name for the ABI of the headers compiled against; GObject comes with it.
  static constexpr const char* fileName = "libgio-2.0.so.0";

  // GIO, loaded from fileName on the first call. Nothing when it cannot be loaded, said once on the standard
  // error: then no change of the network is seen. Safe from any thread.
  static const GioLibrary* get();

  // The table of `file`, loaded (and left loaded); nothing, and `why` set, when it cannot be loaded or lacks
  // one of the functions.
  static std::optional<GioLibrary> load(const std::string& file, std::string& why);
};

}  // namespace quv::app
