// GLib's headers come first: Qt defines `signals` as a keyword, which GIO uses as a member name.
#include <gio/gio.h>

#include "app/platform/gio_reachability.h"

namespace quv::app {

struct GioReachability::Impl {
  Reachability& reachability;
  GNetworkMonitor* monitor = nullptr;
  gulong handler = 0;

  static void changed(GNetworkMonitor*, gboolean available, gpointer self) {
    static_cast<Impl*>(self)->reachability.report(available != FALSE);
  }
};

GioReachability::GioReachability(Reachability& reachability) : impl_(new Impl{reachability}) {
  impl_->monitor = g_network_monitor_get_default();  // owned by GIO
  impl_->handler = g_signal_connect(impl_->monitor, "network-changed", G_CALLBACK(&Impl::changed), impl_);
  reachability.report(g_network_monitor_get_network_available(impl_->monitor) != FALSE);
}

GioReachability::~GioReachability() {
  if (impl_->handler != 0) g_signal_handler_disconnect(impl_->monitor, impl_->handler);
  delete impl_;
}

}  // namespace quv::app
