#include "platform/secret/libsecret_store.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/secret/deadline.h"
#include "platform/secret/glib_handles.h"
#include "platform/secret/item_choice.h"
#include "platform/secret/vault_lock.h"

namespace quorvel::platform {
namespace {

// The whole run with the service ends within ten seconds; only a desktop
// unlock prompt may take longer.
constexpr auto kTimeLimit = std::chrono::milliseconds(9500);
// How often a search is repeated while the earliest item is as young as the
// search itself (another one could still appear within that second).
constexpr int kChoiceRounds = 3;

// The item's identity is its service and account, whoever stored it:
// other tools (secret-tool store) write no schema name.
const SecretSchema* lookupSchema() {
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    return &schema;
}

// New items carry the schema name, as other Secret Service clients expect.
const SecretSchema* genericSchema() {
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    return &schema;
}

int32_t statusOf(const ErrorPtr& error) {
    if (error && error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED) return errSecInteractionNotAllowed;
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT) return errSecItemNotFound;
    }
    // Not reachable, not answering in time, or answering nonsense.
    return errSecNotAvailable;
}

HashTablePtr attributesFor(const std::string& service, const std::string& account) {
    HashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    return attributes;
}

int32_t connect(const Deadline& deadline, GObjectPtr<SecretService>& service) {
    ErrorSlot error;
    service.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), error.out()));
    return service ? errSecSuccess : statusOf(error.take());
}

// Every matching item, locked ones included; secrets loaded where unlocked.
int32_t search(SecretService* service, GHashTable* attributes, const Deadline& deadline, bool loadSecrets,
               ObjectList& items) {
    auto flags = SecretSearchFlags(SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    ErrorSlot error;
    items.reset(secret_service_search_sync(service, lookupSchema(), attributes, flags, deadline.cancellable(),
                                           error.out()));
    if (auto failure = error.take()) return statusOf(failure);
    return errSecSuccess;
}

std::vector<std::string> lockedPaths(GList* items) {
    std::vector<std::string> paths;
    for (GList* node = items; node; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) paths.emplace_back(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
    }
    return paths;
}

// Asks the service to unlock the objects. The request itself is bounded by
// the deadline; the desktop prompt that may follow waits for the user, and
// its outcome (unlocked, dismissed, no prompter) shows in a new search.
int32_t unlock(SecretService* service, const std::vector<std::string>& paths, const Deadline& deadline) {
    std::vector<const char*> pathList;
    for (const auto& path : paths) pathList.push_back(path.c_str());
    GVariant* objects = g_variant_new_objv(pathList.data(), gssize(pathList.size()));
    ErrorSlot error;
    VariantPtr reply(g_dbus_proxy_call_sync(G_DBUS_PROXY(service), "Unlock", g_variant_new_tuple(&objects, 1),
                                            G_DBUS_CALL_FLAGS_NONE, -1, deadline.cancellable(), error.out()));
    if (!reply) return statusOf(error.take());
    if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(aoo)"))) return errSecNotAvailable;
    const char* prompt = nullptr;
    g_variant_get(reply.get(), "(@ao&o)", nullptr, &prompt);
    if (g_strcmp0(prompt, "/") != 0) {
        ErrorSlot promptError;
        VariantPtr result(
            secret_service_prompt_at_dbus_path_sync(service, prompt, nullptr, G_VARIANT_TYPE("ao"), promptError.out()));
    }
    return errSecSuccess;
}

// The item data of every found item, or nothing when one cannot be read.
std::optional<std::vector<StoredItem>> storedItems(GList* items) {
    std::vector<StoredItem> stored;
    for (GList* node = items; node; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        SecretValuePtr value(secret_item_get_secret(item));
        if (!value) return std::nullopt;
        gsize size = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(secret_value_get(value.get(), &size));
        stored.push_back({secret_item_get_created(item), SecureBytes(bytes, bytes + size)});
    }
    return stored;
}

uint64_t nowInSeconds() { return uint64_t(g_get_real_time() / G_USEC_PER_SEC); }

// Sleeps into the given second; false, without sleeping, when that would
// pass the deadline.
bool sleepUntilSecond(uint64_t second, const Deadline& deadline) {
    auto wait = std::chrono::microseconds(int64_t(second) * G_USEC_PER_SEC - g_get_real_time() + 1000);
    if (std::chrono::steady_clock::now() + wait >= deadline.end()) return false;
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    return true;
}

int32_t lockStatus(VaultLock::Outcome outcome) {
    switch (outcome) {
        case VaultLock::Outcome::held: return errSecSuccess;
        case VaultLock::Outcome::timedOut: return errSecNotAvailable;
        case VaultLock::Outcome::unusable: break;
    }
    return errSecIO;
}

}  // namespace

std::chrono::steady_clock::time_point LibsecretStore::runEnd() {
    if (!runEnd_) renewRunEnd();
    return *runEnd_;
}

void LibsecretStore::renewRunEnd() { runEnd_ = std::chrono::steady_clock::now() + kTimeLimit; }

int32_t LibsecretStore::remember(int32_t status) {
    if (status == errSecNotAvailable) unavailable_ = true;
    return status;
}

int32_t LibsecretStore::copyMatching(const std::string& service, const std::string& account,
                                     std::optional<SecureBytes>& data) {
    data.reset();
    if (unavailable_) return errSecNotAvailable;
    HashTablePtr attributes = attributesFor(service, account);
    bool unlockAsked = false;
    int round = 0;
    for (;;) {
        Deadline deadline(runEnd());
        GObjectPtr<SecretService> secretService;
        if (int32_t status = connect(deadline, secretService)) return remember(status);
        uint64_t searchStart = nowInSeconds();
        ObjectList items;
        if (int32_t status = search(secretService.get(), attributes.get(), deadline, true, items))
            return remember(status);
        if (!items) return errSecItemNotFound;

        auto locked = lockedPaths(items.get());
        if (!locked.empty()) {
            // One prompt per run: a dismissed one is the user's answer.
            if (unlockAsked) return errSecInteractionNotAllowed;
            unlockAsked = true;
            if (int32_t status = unlock(secretService.get(), locked, deadline)) return remember(status);
            renewRunEnd();  // the prompt may have waited for the user
            continue;
        }
        auto stored = storedItems(items.get());
        if (!stored) return errSecInteractionNotAllowed;
        const StoredItem* chosen = chosenItem(*stored);
        if (chosen->created >= searchStart && ++round < kChoiceRounds && sleepUntilSecond(searchStart + 1, deadline))
            continue;
        data = chosen->secret;
        return errSecSuccess;
    }
}

int32_t LibsecretStore::add(const std::string& service, const std::string& account, const SecureBytes& data) {
    if (unavailable_) return errSecNotAvailable;
    HashTablePtr attributes = attributesFor(service, account);
    std::optional<Deadline> deadline;
    deadline.emplace(runEnd());
    // Held until the new item exists, so that racing first runs add one item.
    VaultLock lock(deadline->end());
    if (int32_t status = lockStatus(lock.outcome())) return remember(status);

    GObjectPtr<SecretService> secretService;
    if (int32_t status = connect(*deadline, secretService)) return remember(status);
    ObjectList items;
    if (int32_t status = search(secretService.get(), attributes.get(), *deadline, false, items))
        return remember(status);
    if (items) return errSecDuplicateItem;

    GObjectPtr<SecretCollection> collection;
    for (bool unlockAsked = false;;) {
        ErrorSlot error;
        collection.reset(secret_collection_for_alias_sync(secretService.get(), SECRET_COLLECTION_DEFAULT,
                                                          SECRET_COLLECTION_NONE, deadline->cancellable(),
                                                          error.out()));
        if (auto failure = error.take()) return remember(statusOf(failure));
        if (!collection) return errSecNoDefaultKeychain;
        if (!secret_collection_get_locked(collection.get())) break;
        if (unlockAsked) return errSecInteractionNotAllowed;
        unlockAsked = true;
        std::vector<std::string> path{g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()))};
        if (int32_t status = unlock(secretService.get(), path, *deadline)) return remember(status);
        renewRunEnd();  // the prompt may have waited for the user
        deadline.emplace(runEnd());
    }

    SecretValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(data.data()), gssize(data.size()),
                                          "application/octet-stream"));
    ErrorSlot error;
    GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), genericSchema(), attributes.get(),
                                                        service.c_str(), value.get(), SECRET_ITEM_CREATE_NONE,
                                                        deadline->cancellable(), error.out()));
    if (!item) return remember(statusOf(error.take()));
    return errSecSuccess;
}

}  // namespace quorvel::platform
