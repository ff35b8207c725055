// SecretLibrary: libsecret and the GIO and GObject it brings, loaded when first needed rather than linked: the
// keyring is only reached from worker threads after the window is up, and these libraries (with the half a
// dozen more that GIO links) would otherwise be loaded and bound before the program starts. The table holds the
// functions the keyring code calls, under the libraries' own names and types (their headers are compiled
// against, the libraries are not linked). The macros of the headers that stand for one of these calls
// (SECRET_ERROR, G_DBUS_ERROR, G_IO_ERROR, G_CANCELLABLE) are written out as the call.
#pragma once

#include <libsecret/secret.h>

#include <optional>
#include <string>

namespace quv {

struct SecretLibrary {
  decltype(&::g_cancellable_cancel) g_cancellable_cancel;
  decltype(&::g_cancellable_new) g_cancellable_new;
  decltype(&::g_dbus_address_get_for_bus_sync) g_dbus_address_get_for_bus_sync;
  decltype(&::g_dbus_connection_call_sync) g_dbus_connection_call_sync;
  decltype(&::g_dbus_connection_close_sync) g_dbus_connection_close_sync;
  decltype(&::g_dbus_connection_new_for_address_sync) g_dbus_connection_new_for_address_sync;
  decltype(&::g_dbus_error_quark) g_dbus_error_quark;
  decltype(&::g_dbus_proxy_get_object_path) g_dbus_proxy_get_object_path;
  decltype(&::g_io_error_quark) g_io_error_quark;
  decltype(&::g_object_ref) g_object_ref;
  decltype(&::g_object_unref) g_object_unref;
  decltype(&::secret_collection_for_alias_sync) secret_collection_for_alias_sync;
  decltype(&::secret_collection_get_locked) secret_collection_get_locked;
  decltype(&::secret_error_get_quark) secret_error_get_quark;
  decltype(&::secret_item_delete_sync) secret_item_delete_sync;
  decltype(&::secret_item_get_locked) secret_item_get_locked;
  decltype(&::secret_item_get_secret) secret_item_get_secret;
  decltype(&::secret_service_disconnect) secret_service_disconnect;
  decltype(&::secret_service_get_sync) secret_service_get_sync;
  decltype(&::secret_service_search_sync) secret_service_search_sync;
  decltype(&::secret_service_store_sync) secret_service_store_sync;
  decltype(&::secret_value_get) secret_value_get;
  decltype(&::secret_value_new) secret_value_new;
  decltype(&::secret_value_unref) secret_value_unref;

  // The library's file name for the ABI of the headers compiled against; GIO and GObject come with it.
  static constexpr const char* fileName = "libsecret-1.so.0";

  // libsecret, loaded from fileName on the first call. Nothing when it cannot be loaded, said once on the
  // standard error: then there is no Secret Service to use. Safe from any thread.
  static const SecretLibrary* get();

  // The table of `file`, loaded (and left loaded); nothing, and `why` set, when it cannot be loaded or lacks
  // one of the functions.
  static std::optional<SecretLibrary> load(const std::string& file, std::string& why);
};

}  // namespace quv
