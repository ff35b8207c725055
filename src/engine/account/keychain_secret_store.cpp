#include "engine/account/keychain_secret_store.h"

#include <memory>

#include "engine/account/keychain_status.h"
#include "engine/account/secret_library.h"
#include "engine/base/text.h"

namespace quv {

namespace {

static_assert(keychain_status::protocol == -1000 - SECRET_ERROR_PROTOCOL);
static_assert(keychain_status::locked == -1000 - SECRET_ERROR_IS_LOCKED);
static_assert(keychain_status::noSuchObject == -1000 - SECRET_ERROR_NO_SUCH_OBJECT);
static_assert(keychain_status::alreadyExists == -1000 - SECRET_ERROR_ALREADY_EXISTS);
static_assert(keychain_status::dbusFailed == -2000 - G_DBUS_ERROR_FAILED);
static_assert(keychain_status::serviceUnknown == -2000 - G_DBUS_ERROR_SERVICE_UNKNOWN);
static_assert(keychain_status::noReply == -2000 - G_DBUS_ERROR_NO_REPLY);
static_assert(keychain_status::accessDenied == -2000 - G_DBUS_ERROR_ACCESS_DENIED);
static_assert(keychain_status::noServer == -2000 - G_DBUS_ERROR_NO_SERVER);
static_assert(keychain_status::dbusTimedOut == -2000 - G_DBUS_ERROR_TIMED_OUT);
static_assert(keychain_status::cancelled == -3000 - G_IO_ERROR_CANCELLED);
static_assert(keychain_status::timedOut == -3000 - G_IO_ERROR_TIMED_OUT);
static_assert(keychain_status::remoteError == -3000 - G_IO_ERROR_DBUS_ERROR);

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
// Everything below runs with the library loaded: openService() is the first step of every operation.
const SecretLibrary& lib() { return *SecretLibrary::get(); }

struct ObjectUnref {
  void operator()(gpointer o) const { lib().g_object_unref(o); }
};
struct TableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { lib().secret_value_unref(v); }
};
struct ItemListFree {
  void operator()(GList* l) const { g_list_free_full(l, lib().g_object_unref); }
};
using Error = std::unique_ptr<GError, ErrorFree>;
using Service = std::unique_ptr<SecretService, ObjectUnref>;
using Attributes = std::unique_ptr<GHashTable, TableUnref>;
using Value = std::unique_ptr<SecretValue, ValueUnref>;
using ItemList = std::unique_ptr<GList, ItemListFree>;

// Items are matched by "service" and "account" alone: a locked keyring can only be searched by the
// attributes it keeps hashed, which do not include the schema name libsecret would add, so matching on
// the name would make a locked item look absent.
const SecretSchema& schema() {
  static const SecretSchema instance = {
      "quv.Secret",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
  };
  return instance;
}

std::int32_t statusOf(const GError* error) {
  // Codes stay within their band of a thousand; anything outside it counts as another domain.
  const auto inBand = [&](std::int32_t base) {
    return error->code >= 0 && error->code < 1000 ? base - error->code : keychain_status::otherDomain;
  };
  if (error->domain == lib().secret_error_get_quark()) return inBand(-1000);
  if (error->domain == lib().g_dbus_error_quark()) return inBand(-2000);
  if (error->domain == lib().g_io_error_quark()) return inBand(-3000);
  return keychain_status::otherDomain;
}

std::unexpected<SecretError> failure(GError* raw) {
  const Error error(raw);
  return std::unexpected<SecretError>(
      SecretStoreError::keychain(error ? statusOf(error.get()) : keychain_status::otherDomain));
}

std::unexpected<SecretError> failure(std::int32_t status) {
  return std::unexpected<SecretError>(SecretStoreError::keychain(status));
}

// D-Bus strings are well-formed UTF-8 without NUL.
bool carriable(std::string_view text) { return text.find('\0') == std::string_view::npos && text::isValidUTF8(text); }

// The service with an open session, or the failure. libsecret hands out one shared object per process.
// Without the library there is no service to reach, as when none is on the bus.
SecretResult<Service> openService() {
  if (SecretLibrary::get() == nullptr) return failure(keychain_status::noServer);
  GError* error = nullptr;
  SecretService* service = lib().secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) return failure(error);
  return Service(service);
}

Attributes attributesOf(const std::string& service, const std::string& account) {
  // The table borrows the strings; they outlive every call it is passed to.
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  return table;
}

// Every item of the name, locked ones included; the service is asked to unlock them first.
SecretResult<ItemList> search(SecretService* service, const std::string& serviceName, const std::string& account,
                              bool loadSecrets) {
  const Attributes attributes = attributesOf(serviceName, account);
  const int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
  GError* error = nullptr;
  GList* items = lib().secret_service_search_sync(service, &schema(), attributes.get(),
                                                  static_cast<SecretSearchFlags>(flags), nullptr, &error);
  if (error != nullptr) {
    g_list_free_full(items, lib().g_object_unref);
    return failure(error);
  }
  return ItemList(items);
}

// A service object left from a daemon that has since gone (it crashed, or the session restarted it) keeps
// addressing the old connection and never reaches the new one: these errors make us open a fresh one.
bool isStale(const SecretError& error) {
  const auto* own = std::get_if<SecretStoreError>(&error);
  if (own == nullptr || own->kind != SecretStoreError::Kind::keychain) return false;
  for (const int code : {G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER, G_DBUS_ERROR_DISCONNECTED,
                         G_DBUS_ERROR_UNKNOWN_OBJECT, G_DBUS_ERROR_UNKNOWN_METHOD}) {
    if (own->status == -2000 - code) return true;
  }
  return false;
}

// Runs `operation` with the shared service, and once more with a new one when the first was stale. Every
// operation here may run twice: a read, a replacing store, a delete.
template <class Operation>
auto withService(Operation operation) -> decltype(operation(static_cast<SecretService*>(nullptr))) {
  for (int attempt = 0;; ++attempt) {
    auto service = openService();
    if (!service) return std::unexpected(service.error());
    auto result = operation(service->get());
    if (result || attempt > 0 || !isStale(result.error())) return result;
    lib().secret_service_disconnect();
  }
}

}  // namespace

SecretResult<std::optional<std::string>> KeychainSecretStore::read(std::string_view name) {
  if (!carriable(name) || !carriable(service_)) return std::unexpected(SecretStoreError::badName(std::string(name)));
  const std::string account(name);
  return withService([&](SecretService* service) -> SecretResult<std::optional<std::string>> {
    auto items = search(service, service_, account, true);
    if (!items) return std::unexpected(items.error());
    bool sawLocked = false;
    for (GList* at = items->get(); at != nullptr; at = at->next) {
      auto* item = static_cast<SecretItem*>(at->data);
      if (lib().secret_item_get_locked(item)) {
        sawLocked = true;
        continue;
      }
      const Value value(lib().secret_item_get_secret(item));
      if (!value) return failure(keychain_status::protocol);  // unlocked, yet its secret did not load
      gsize length = 0;
      const gchar* bytes = lib().secret_value_get(value.get(), &length);
      return std::optional<std::string>(std::string(bytes, length));
    }
    // Found, but the unlock prompt failed or was dismissed: that is no "absent".
    if (sawLocked) return failure(keychain_status::locked);
    return std::optional<std::string>();
  });
}

namespace {

// Stores the bytes as the item of `account` in `collection` (a D-Bus path or an alias).
SecretResult<void> store(SecretService* service, const std::string& serviceName, const std::string& account,
                         std::string_view bytes, const char* collection) {
  const std::string label = serviceName + ": " + account;
  const Value value(lib().secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream"));
  const Attributes attributes = attributesOf(serviceName, account);
  GError* error = nullptr;
  if (!lib().secret_service_store_sync(service, &schema(), attributes.get(), collection, label.c_str(), value.get(),
                                       nullptr, &error)) {
    return failure(error);
  }
  return {};
}

}  // namespace

SecretResult<void> KeychainSecretStore::write(std::string_view name, std::string_view bytes) {
  if (!carriable(name) || !carriable(service_)) return std::unexpected(SecretStoreError::badName(std::string(name)));
  const std::string account(name);
  return withService([&](SecretService* service) -> SecretResult<void> {
    return store(service, service_, account, bytes, SECRET_COLLECTION_DEFAULT);
  });
}

SecretResult<void> KeychainSecretStore::writeUnprompted(std::string_view name, std::string_view bytes) {
  if (!carriable(name) || !carriable(service_)) return std::unexpected(SecretStoreError::badName(std::string(name)));
  const std::string account(name);
  return withService([&](SecretService* service) -> SecretResult<void> {
    // Storing under the alias would make the collection when the alias names none (the service then asks
    // for the new keyring's password): the collection is looked up first, without loading or unlocking.
    GError* error = nullptr;
    SecretCollection* raw = lib().secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                   SECRET_COLLECTION_NONE, nullptr, &error);
    if (raw == nullptr) {
      // A missing alias gives no error, an alias naming a collection that is not there an unknown object;
      // a service gone from the bus is reported as such, so that a fresh one is tried.
      auto failed = failure(error);
      const auto* own = std::get_if<SecretStoreError>(&failed.error());
      const bool gone = own != nullptr && own->status != -2000 - G_DBUS_ERROR_UNKNOWN_OBJECT && isStale(failed.error());
      return gone ? failed : failure(keychain_status::noSuchObject);
    }
    const std::unique_ptr<SecretCollection, ObjectUnref> collection(raw);
    if (lib().secret_collection_get_locked(collection.get())) return failure(keychain_status::locked);
    const char* path = lib().g_dbus_proxy_get_object_path(reinterpret_cast<GDBusProxy*>(collection.get()));
    return store(service, service_, account, bytes, path);
  });
}

SecretResult<void> KeychainSecretStore::remove(std::string_view name) {
  if (!carriable(name) || !carriable(service_)) return std::unexpected(SecretStoreError::badName(std::string(name)));
  const std::string account(name);
  return withService([&](SecretService* service) -> SecretResult<void> {
    auto items = search(service, service_, account, false);
    if (!items) return std::unexpected(items.error());
    for (GList* at = items->get(); at != nullptr; at = at->next) {
      auto* item = static_cast<SecretItem*>(at->data);
      // A locked item is still there: reporting success would leave a secret behind after sign-out.
      if (lib().secret_item_get_locked(item)) return failure(keychain_status::locked);
      GError* error = nullptr;
      if (!lib().secret_item_delete_sync(item, nullptr, &error)) return failure(error);
    }
    return {};
  });
}

}  // namespace quv
