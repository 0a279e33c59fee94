#pragma once
// Process start-up of the base library: the library start-up (error mode, a usable user
// locale) and the application start-up (the well-known folders, common controls 6, the
// application id, the running-instance semaphore and the handler of COM errors). Each runs
// at most once per process, whoever calls it first; a failure shows "Initialization Error"
// and ends the process with exit code -11. Also the executable's path, the cached folders
// and the count of the product's running processes.
#include <filesystem>
#include <string>

#include <windows.h>
#include <oaidl.h>

#include "base/synchronization.h"

namespace tvx {

// The full path of the running executable.
std::filesystem::path module_path();

// The well-known folders, computed on first use (none is created): the Documents folder,
// ProgramData\Tarvex and the roaming AppData\Tarvex. Throw std::system_error when the
// system cannot resolve the folder; a failed first use is tried again by the next.
std::filesystem::path documents_folder();
std::filesystem::path common_data_folder();
std::filesystem::path user_data_folder();

// The number of running processes of the product that share this application id, this
// one included; 0 when the running-instance semaphore could not be created. A snapshot.
LONG instance_count() noexcept;

namespace details {

// Marks a one-time initialisation failed when the block it guards is left by an exception,
// so that the next caller runs it again; complete() ends the block normally. A completion
// that fails aborts the process.
class init_once_guard {
public:
    explicit init_once_guard(INIT_ONCE& once, DWORD failure_flags = INIT_ONCE_INIT_FAILED) noexcept
        : once_(&once), flags_(failure_flags) {}
    ~init_once_guard();
    init_once_guard(const init_once_guard&) = delete;
    init_once_guard& operator=(const init_once_guard&) = delete;

    void complete() noexcept;

private:
    INIT_ONCE* once_;
    DWORD flags_;
};

// The library start-up, once per process; true whenever it returns.
bool initialize_lib();
// Makes the user's locale the global locale; whether it has a narrow character-class facet.
bool initialize_locale();
// The application start-up's body. Callers go through initialize_app_once.
void initialize_app();
// Runs initialize_app under the process's application one-time object: the first caller
// runs it, later callers return at once; one that left by an exception is run again.
void initialize_app_once();

// The common-controls version: major << 16 | minor; 0 when it cannot be learnt.
DWORD comctl32_version();
// Whether the version passes the start-up's check (6.0 or later). On Wine, whose
// Common-Controls 6.0 assembly reports 5.81, the library loaded from that assembly's
// folder counts as 6.0; ON_WINE and MODULE are the facts the decision is made of.
bool common_controls_accepted(DWORD version, bool on_wine, const std::wstring& module) noexcept;
// Whether the process runs on Wine (ntdll exports wine_get_version).
bool running_on_wine() noexcept;

// The application id from the running program's version values: "ApplicationId", else
// "ProductName", else the file name of MODULE without its last extension.
std::wstring choose_application_id(const std::wstring& application_id, const std::wstring& product_name,
                                   const std::filesystem::path& module);

// The handler of the compiler's COM support errors: throws std::system_error in the system
// category with the HRESULT.
[[noreturn]] void WINAPI com_error_handler(HRESULT code, IErrorInfo* info);

// The running-instance semaphore holder, made on first use with this process's unit in it.
named_semaphore& instance_semaphore();

// Platform calls the start-up makes, replaceable by a test in its own process before the
// start-up runs; null means the real call (tvx::call_or).
struct startup_platform {
    DWORD (*comctl32_version)() = nullptr;                                                   // comctl32_version
    bool (*running_on_wine)() noexcept = nullptr;                                            // running_on_wine
    int (WINAPI* message_box)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) = nullptr;  // MessageBoxW
};
startup_platform& platform() noexcept;

// The text and style of the box that ends a failed start-up.
inline constexpr wchar_t initialization_error_text[] = L"Initialization Error";
inline constexpr UINT initialization_error_style = MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND;
inline constexpr int initialization_error_exit_code = -11;

}  // namespace details
}  // namespace tvx
