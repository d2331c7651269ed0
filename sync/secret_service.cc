#include "sync/secret_service.h"

#include <libsecret/secret.h>

#include "eventfile/error.h"
#include "sync/sync_settings.h"

namespace brimday {

namespace {

constexpr char kSecretsName[] = "org.freedesktop.secrets";

// Brimday's items in the Secret Service: one per collection URL and user.
const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.brimday.Sync";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "url";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    s.attributes[1].name = "user";
    s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

// The main context of every libsecret call: one for the process, since
// libsecret keeps its connection to the service, and the signals a prompt
// answers with come to the context that connection was made in.
GMainContext* SecretContext() {
  static GMainContext* const context = g_main_context_new();
  return context;
}

// One asynchronous libsecret call run to its end on the process's own main
// context for them, cancelled when it takes longer than seconds (a locked
// keyring whose unlock prompt no one answers, a service that does not
// reply).
class Call {
 public:
  explicit Call(int seconds)
      : context_(SecretContext()), cancellable_(g_cancellable_new()), seconds_(seconds) {
    g_main_context_push_thread_default(context_);
  }
  ~Call() {
    g_main_context_pop_thread_default(context_);
    g_object_unref(cancellable_);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  GCancellable* cancellable() { return cancellable_; }
  static void Done(GObject*, GAsyncResult* result, gpointer self) {
    auto* call = static_cast<Call*>(self);
    call->result_ = G_ASYNC_RESULT(g_object_ref(result));
  }

  // Waits for the call; its result, which the caller unrefs.
  GAsyncResult* Wait() {
    GSource* timer = g_timeout_source_new_seconds(static_cast<guint>(seconds_));
    g_source_set_callback(
        timer,
        [](gpointer cancellable) {
          g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
          return G_SOURCE_REMOVE;
        },
        cancellable_, nullptr);
    g_source_attach(timer, context_);
    while (result_ == nullptr) g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    return result_;
  }

  // The sentence for a failed call.
  std::string Why(const GError* error) const {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      return "it did not answer within " + std::to_string(seconds_) + " seconds";
    }
    return error != nullptr ? error->message : "it failed";
  }

 private:
  GMainContext* context_;
  GCancellable* cancellable_;
  int seconds_;
  GAsyncResult* result_ = nullptr;
};

Error ServiceError(const std::string& what, const std::string& why) {
  return Error("the desktop's secret store " + what + ": " + why);
}

// What unlocks a keyring; over ssh or under a timer before login, nothing
// can show its prompt.
constexpr char kUnlockIt[] = "unlock the keyring (logging in to the desktop does) and ";

Error LockedForLoad(const std::string& url, const std::string& user) {
  return Error("the desktop's keyring is locked, so the password for " + user + " at " +
               HostOf(url) + " cannot be read from it: " + kUnlockIt + "sync again");
}

Error LockedForStore() {
  return Error(std::string("the desktop's keyring is locked, so it cannot keep the password: ") +
               kUnlockIt + "run brimday-events sync setup again");
}

bool IsLockedError(const GError* error) {
  return g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED);
}

// The Secret Service's proxy, which the caller unrefs; null when it cannot
// be had, with why.
SecretService* ServiceProxy(int seconds, std::string* why) {
  Call call(seconds);
  secret_service_get(SECRET_SERVICE_NONE, call.cancellable(), &Call::Done, &call);
  GAsyncResult* result = call.Wait();
  GError* error = nullptr;
  SecretService* service = secret_service_get_finish(result, &error);
  g_object_unref(result);
  if (service == nullptr) *why = call.Why(error);
  g_clear_error(&error);
  return service;
}

// Whether the keyring a new password goes to (the Secret Service's default
// collection) is locked; std::nullopt when that cannot be told.
std::optional<bool> DefaultKeyringLocked(SecretService* service, int seconds) {
  Call call(seconds);
  secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                              call.cancellable(), &Call::Done, &call);
  GAsyncResult* result = call.Wait();
  GError* error = nullptr;
  SecretCollection* collection = secret_collection_for_alias_finish(result, &error);
  g_object_unref(result);
  g_clear_error(&error);
  if (collection == nullptr) return std::nullopt;
  const bool locked = secret_collection_get_locked(collection) == TRUE;
  g_object_unref(collection);
  return locked;
}

bool Running() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  // Running now: a service the bus could start is not asked, as starting
  // one outside a desktop session (over ssh, under a timer before login)
  // cannot open its keyring without a prompt no one sees.
  const int timeout_ms = 5000;
  bool running = false;
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms,
      nullptr, nullptr);
  if (owned != nullptr) {
    gboolean has_owner = FALSE;
    g_variant_get(owned, "(b)", &has_owner);
    g_variant_unref(owned);
    running = has_owner == TRUE;
  }
  g_object_unref(bus);
  return running;
}

void Store(const std::string& url, const std::string& user, const std::string& password,
           int seconds) {
  const std::string label = "Brimday sync password for " + user + " at " + HostOf(url);
  Call call(seconds);
  secret_password_store(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(),
                        call.cancellable(), &Call::Done, &call, "url", url.c_str(), "user",
                        user.c_str(), nullptr);
  GAsyncResult* result = call.Wait();
  GError* error = nullptr;
  const gboolean stored = secret_password_store_finish(result, &error);
  g_object_unref(result);
  if (!stored) {
    const std::string why = call.Why(error);
    bool locked = IsLockedError(error);
    g_clear_error(&error);
    if (!locked) {
      // Some services answer a locked keyring with another error, or with
      // none before the time runs out: ask the keyring itself.
      std::string no_proxy;
      if (SecretService* service = ServiceProxy(seconds, &no_proxy)) {
        locked = DefaultKeyringLocked(service, seconds).value_or(false);
        g_object_unref(service);
      }
    }
    if (locked) throw LockedForStore();
    throw ServiceError("did not take the password", why);
  }
}

PasswordKept Search(const std::string& url, const std::string& user, int seconds) {
  std::string why;
  SecretService* service = ServiceProxy(seconds, &why);
  if (service == nullptr) throw ServiceError("did not answer", why);
  // Every item, locked or not, without unlocking any (no prompt) nor
  // reading its secret.
  GHashTable* attributes =
      secret_attributes_build(Schema(), "url", url.c_str(), "user", user.c_str(), nullptr);
  Call call(seconds);
  secret_service_search(service, Schema(), attributes, SECRET_SEARCH_ALL, call.cancellable(),
                        &Call::Done, &call);
  GAsyncResult* result = call.Wait();
  g_hash_table_unref(attributes);
  GError* error = nullptr;
  GList* items = secret_service_search_finish(service, result, &error);
  g_object_unref(result);
  if (error != nullptr) {
    why = call.Why(error);
    g_clear_error(&error);
    g_object_unref(service);
    throw ServiceError("did not answer", why);
  }
  bool unlocked = false, locked = false;
  for (GList* item = items; item != nullptr; item = item->next) {
    (secret_item_get_locked(SECRET_ITEM(item->data)) == TRUE ? locked : unlocked) = true;
  }
  g_list_free_full(items, g_object_unref);
  PasswordKept kept = unlocked ? PasswordKept::kSecretService
                      : locked ? PasswordKept::kLocked
                               : PasswordKept::kNowhere;
  // A service that hides what a locked keyring holds shows none of it.
  if (kept == PasswordKept::kNowhere && DefaultKeyringLocked(service, seconds).value_or(false)) {
    kept = PasswordKept::kHiddenByLock;
  }
  g_object_unref(service);
  return kept;
}

std::optional<std::string> Lookup(const std::string& url, const std::string& user, int seconds) {
  Call call(seconds);
  secret_password_lookup(Schema(), call.cancellable(), &Call::Done, &call, "url", url.c_str(),
                         "user", user.c_str(), nullptr);
  GAsyncResult* result = call.Wait();
  GError* error = nullptr;
  gchar* found = secret_password_lookup_finish(result, &error);
  g_object_unref(result);
  if (error != nullptr) {
    const std::string why = call.Why(error);
    const bool locked = IsLockedError(error);
    g_clear_error(&error);
    if (locked) throw LockedForLoad(url, user);
    throw ServiceError("did not give the password", why);
  }
  if (found == nullptr) {
    // A locked item is not given when its keyring stays locked after the
    // prompt (none can show without a display): not the same as none kept.
    const PasswordKept kept = Search(url, user, seconds);
    if (kept == PasswordKept::kLocked || kept == PasswordKept::kHiddenByLock) {
      throw LockedForLoad(url, user);
    }
    return std::nullopt;
  }
  std::string password = found;
  secret_password_free(found);
  return password;
}

bool Clear(const std::string& url, const std::string& user, int seconds) {
  Call call(seconds);
  secret_password_clear(Schema(), call.cancellable(), &Call::Done, &call, "url", url.c_str(),
                        "user", user.c_str(), nullptr);
  GAsyncResult* result = call.Wait();
  GError* error = nullptr;
  const gboolean cleared = secret_password_clear_finish(result, &error);
  g_object_unref(result);
  if (error != nullptr) {
    const std::string why = call.Why(error);
    g_clear_error(&error);
    throw ServiceError("did not remove the password", why);
  }
  return cleared == TRUE;
}

}  // namespace

const SecretServiceCalls& LinkedSecretService() {
  static const SecretServiceCalls calls{Running, Store, Lookup, Search, Clear};
  return calls;
}

}  // namespace brimday
