// GLib's headers come first: Qt defines `signals` as a keyword, which GIO uses as a member name.
#include "app/platform/gio_library.h"

#include "app/platform/gio_reachability.h"

#include <QtCore/QObject>

#include <thread>

#include "app/model/runtime/main_thread.h"

namespace quv::app {

struct GioReachability::Impl {
  explicit Impl(Reachability& r) : reachability(r) {}

  Reachability& reachability;
  QObject context;  // drops the hand-over to the main thread when this goes first
  const GioLibrary* gio = nullptr;
  GNetworkMonitor* monitor = nullptr;
  gulong handler = 0;
  std::thread setUp;

  static void changed(GNetworkMonitor*, gboolean available, gpointer self) {
    static_cast<Impl*>(self)->reachability.report(available != FALSE);
  }
};

GioReachability::GioReachability(Reachability& reachability) : impl_(new Impl(reachability)) {
  // GIO sets its monitor up with calls on the buses that wait for their answers, which the launch need not
  // wait for: a thread loads GIO and makes the monitor, and the main thread then listens and reads the state,
  // as it would have. The monitor's changes come in GLib's default main context, which the main thread runs.
  impl_->setUp = std::thread([impl = impl_] {
    const GioLibrary* gio = GioLibrary::get();
    if (gio == nullptr) return;
    GNetworkMonitor* monitor = gio->g_network_monitor_get_default();  // owned by GIO
    postToMain(&impl->context, [impl, gio, monitor] {
      impl->gio = gio;
      impl->monitor = monitor;
      impl->handler = gio->g_signal_connect_data(monitor, "network-changed", G_CALLBACK(&Impl::changed), impl,
                                                 nullptr, GConnectFlags{});
      impl->reachability.report(gio->g_network_monitor_get_network_available(monitor) != FALSE);
    });
  });
}

GioReachability::~GioReachability() {
  impl_->setUp.join();
  if (impl_->handler != 0) impl_->gio->g_signal_handler_disconnect(impl_->monitor, impl_->handler);
  delete impl_;
}

}  // namespace quv::app
