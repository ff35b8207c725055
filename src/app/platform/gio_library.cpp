/*
 * Fills a table of GIO function pointers from a library opened at run time, with LoadedLibrary
 * doing the loading and the symbol lookup.
 */
#include "app/platform/gio_library.h"

#include "engine/base/loaded_library.h"

namespace quv::app {

namespace {

std::optional<GioLibrary> table(void* handle, std::string& why) {
  GioLibrary g{};
  LoadedLibrary resolve(handle, why);
  resolve(g.g_network_monitor_get_default, "g_network_monitor_get_default");
  resolve(g.g_network_monitor_get_network_available, "g_network_monitor_get_network_available");
  resolve(g.g_signal_connect_data, "g_signal_connect_data");
  resolve(g.g_signal_handler_disconnect, "g_signal_handler_disconnect");
  // One missing function discards the whole table, so users of a loaded table need not test single
  // pointers.
  if (!resolve.ok()) return std::nullopt;
  return g;
}

}  // namespace

std::optional<GioLibrary> GioLibrary::load(const std::string& file, std::string& why) {
  return LoadedLibrary::load(file, why, table);
}

const GioLibrary* GioLibrary::get() {
  return LoadedLibrary::once<GioLibrary>([](std::string& why) { return load(fileName, why); },
                                         "GIO cannot be loaded, changes of the network are not seen");
}

}  // namespace quv::app
