#include "base/synchronization.h"

#include <optional>

#include "base/security.h"

namespace tvx {
namespace {

constexpr wchar_t global_prefix[] = L"Global\\";
constexpr wchar_t installer_mutex_suffix[] = L".{5ead623c-dfcd-474d-8e3c-e6978cac039e}";

// Security attributes whose access list gives Everyone ACCESS to the object. The installed
// product, run by any user, opens the same objects asking for all access.
struct everyone_attributes {
    explicit everyone_attributes(DWORD access) : acl(details::everyone_acl(access)) {
        descriptor.set_dacl(acl.get());
        attributes.lpSecurityDescriptor = descriptor.get();
    }

    details::acl_buffer acl;
    details::security_descriptor descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

template <typename Create>
unique_handle create_global(DWORD access, const std::wstring& name, Create create) {
    const std::wstring full_name = global_prefix + name;
    std::optional<everyone_attributes> security;
    try {
        security.emplace(access);
    } catch (long) {
        // Never fall back to default security: the peers could not open the object.
        ::SetLastError(ERROR_CAN_NOT_COMPLETE);
        return {};
    }
    unique_handle handle(create(&security->attributes, full_name.c_str()));
    // The caller reads the creation's own last error: the security objects go without
    // changing it.
    const last_error_keeper keep;
    security.reset();
    return handle;
}

bool wait_took(DWORD result) noexcept {
    // An abandoned mutex is taken all the same.
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

}  // namespace

unique_handle create_global_mutex(bool initial_owner, const std::wstring& name) {
    return create_global(MUTEX_ALL_ACCESS, name, [&](SECURITY_ATTRIBUTES* attributes, const wchar_t* full_name) {
        return ::CreateMutexW(attributes, initial_owner, full_name);
    });
}

unique_handle create_global_semaphore(LONG initial_count, LONG maximum_count, const std::wstring& name) {
    return create_global(SEMAPHORE_ALL_ACCESS, name, [&](SECURITY_ATTRIBUTES* attributes, const wchar_t* full_name) {
        return ::CreateSemaphoreW(attributes, initial_count, maximum_count, full_name);
    });
}

std::wstring installer_mutex_name(std::wstring application_id) {
    return application_id += installer_mutex_suffix;
}

named_mutex::named_mutex(const std::wstring& name, bool initial_owner, bool global) {
    if (global) handle_ = create_global_mutex(initial_owner, name);
    else handle_.reset(::CreateMutexW(nullptr, initial_owner, name.c_str()));
    const DWORD error = ::GetLastError();
    // Creating a mutex that exists does not take it, whatever was asked.
    if (handle_ && initial_owner && error == ERROR_ALREADY_EXISTS)
        owned_ = wait_took(::WaitForSingleObject(handle_.get(), INFINITE));
    else
        owned_ = handle_ && initial_owner;
}

named_mutex::named_mutex(named_mutex&& other) noexcept
    : handle_(std::move(other.handle_)), owned_(std::exchange(other.owned_, false)) {}

named_mutex& named_mutex::operator=(named_mutex&& other) noexcept {
    if (this != &other) {
        unlock();
        handle_ = std::move(other.handle_);
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

named_mutex::~named_mutex() {
    unlock();
}

bool named_mutex::try_lock() noexcept {
    // Each wait would add a level of ownership that one unlock does not give back.
    if (owned_) return true;
    owned_ = handle_ && wait_took(::WaitForSingleObject(handle_.get(), 0));
    return owned_;
}

void named_mutex::unlock() noexcept {
    // Ownership belongs to the thread, not the handle: releasing a mutex this object does
    // not hold could give up a level held through another object.
    if (owned_) ::ReleaseMutex(handle_.get());
    owned_ = false;
}

named_semaphore::~named_semaphore() {
    if (units_added_ > 0) {
        LONG taken = 0;
        while (taken < units_added_ && ::WaitForSingleObject(handle_.get(), 0) == WAIT_OBJECT_0) ++taken;
        if (taken == units_added_) units_added_ = 0;
        else if (taken > 0) ::ReleaseSemaphore(handle_.get(), taken, nullptr);
    } else if (units_added_ < 0) {
        if (::ReleaseSemaphore(handle_.get(), -units_added_, nullptr)) units_added_ = 0;
    }
}

bool named_semaphore::release(LONG count) noexcept {
    if (!::ReleaseSemaphore(handle_.get(), count, nullptr)) return false;
    units_added_ += count;
    return true;
}

bool named_semaphore::try_acquire() noexcept {
    if (::WaitForSingleObject(handle_.get(), 0) != WAIT_OBJECT_0) return false;
    --units_added_;
    return true;
}

}  // namespace tvx
