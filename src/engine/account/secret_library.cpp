/*
 * Fills the table of libsecret, GIO and GObject functions from a library opened at run time. get()
 * goes through LoadedLibrary::once to load(), which has LoadedLibrary open the file and call
 * table() to look up the functions by name.
 */
#include "engine/account/secret_library.h"

#include "engine/base/loaded_library.h"

namespace quv {

namespace {

// A function added to the struct needs a line here as well: without it the pointer stays null, and
// the check at the end does not notice, since it covers only the names that were asked for.
std::optional<SecretLibrary> table(void* handle, std::string& why) {
  SecretLibrary s{};
  LoadedLibrary resolve(handle, why);
  resolve(s.g_cancellable_cancel, "g_cancellable_cancel");
  resolve(s.g_cancellable_new, "g_cancellable_new");
  resolve(s.g_dbus_address_get_for_bus_sync, "g_dbus_address_get_for_bus_sync");
  resolve(s.g_dbus_connection_call_sync, "g_dbus_connection_call_sync");
  resolve(s.g_dbus_connection_close_sync, "g_dbus_connection_close_sync");
  resolve(s.g_dbus_connection_new_for_address_sync, "g_dbus_connection_new_for_address_sync");
  resolve(s.g_dbus_error_quark, "g_dbus_error_quark");
  resolve(s.g_dbus_proxy_get_object_path, "g_dbus_proxy_get_object_path");
  resolve(s.g_io_error_quark, "g_io_error_quark");
  resolve(s.g_object_ref, "g_object_ref");
  resolve(s.g_object_unref, "g_object_unref");
  resolve(s.secret_collection_for_alias_sync, "secret_collection_for_alias_sync");
  resolve(s.secret_collection_get_locked, "secret_collection_get_locked");
  resolve(s.secret_error_get_quark, "secret_error_get_quark");
  resolve(s.secret_item_delete_sync, "secret_item_delete_sync");
  resolve(s.secret_item_get_locked, "secret_item_get_locked");
  resolve(s.secret_item_get_secret, "secret_item_get_secret");
  resolve(s.secret_service_disconnect, "secret_service_disconnect");
  resolve(s.secret_service_get_sync, "secret_service_get_sync");
  resolve(s.secret_service_search_sync, "secret_service_search_sync");
  resolve(s.secret_service_store_sync, "secret_service_store_sync");
  resolve(s.secret_value_get, "secret_value_get");
  resolve(s.secret_value_new, "secret_value_new");
  resolve(s.secret_value_unref, "secret_value_unref");
  // Checked once after all lookups. A single missing function rejects the whole table, so callers
  // holding a table need not test its pointers one by one.
  if (!resolve.ok()) return std::nullopt;
  return s;
}

}  // namespace

std::optional<SecretLibrary> SecretLibrary::load(const std::string& file, std::string& why) {
  return LoadedLibrary::load(file, why, table);
}

// Callers must test the result for null before using the table.
const SecretLibrary* SecretLibrary::get() {
  return LoadedLibrary::once<SecretLibrary>([](std::string& why) { return load(fileName, why); },
                                            "libsecret cannot be loaded, the Secret Service cannot be used");
}

}  // namespace quv
