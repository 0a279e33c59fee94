/*
 * Runs the library start-up and the application start-up at most once per process, and answers the
 * executable's path, the cached folders and the instance count. initialize_lib and
 * initialize_app_once each claim their own INIT_ONCE through begin_once and hold an
 * init_once_guard, so a block left by an exception is marked failed and run again by the next
 * caller. initialize_app resolves the folders and checks the common-controls version first, ending
 * the process through fail_startup on failure. It then settles the application id and only
 * afterwards creates the instance semaphore, whose name is built from that id. The platform calls
 * go through platform() and call_or, so a test can replace them.
 */
#include "base/startup.h"

#include <commctrl.h>
#include <comdef.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdlib>
#include <locale>
#include <exception>
#include <system_error>

#include "base/application.h"
#include "base/errors.h"
#include "base/handles.h"
#include "base/language.h"
#include "base/seams.h"
#include "base/version_info.h"

namespace tvx {
namespace {

constexpr wchar_t publisher_folder[] = L"Tarvex";
constexpr wchar_t instance_semaphore_suffix[] = L".{a3526b56-ca7c-4e16-8a26-da7758a378fd}";
constexpr wchar_t comctl32_name[] = L"Comctl32.dll";
// The packed form that comctl32_version answers: 6.0 is 0x60000, while 5.81 is 0x50051 and falls
// below it.
constexpr DWORD minimum_comctl32_version = 0x60000;  // 6.0
constexpr DWORD common_control_classes = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_LINK_CLASS;

// Both one-time objects are constant-initialised, so they exist before any initialiser.
INIT_ONCE library_once = INIT_ONCE_STATIC_INIT;
INIT_ONCE application_once = INIT_ONCE_STATIC_INIT;

// Begins a one-time block; true when this caller is to run it. The system's one-time
// service failing leaves nothing sensible to do.
bool begin_once(INIT_ONCE& once) noexcept {
    BOOL pending = FALSE;
    // With flags 0, a second caller waits while the first runs the block; it then sees pending
    // FALSE, unless the first caller marked the block failed.
    if (!::InitOnceBeginInitialize(&once, 0, &pending, nullptr)) std::abort();
    return pending != FALSE;
}

// The one box of a failed start-up, whatever the cause; then the normal exit, so that the
// exit-time destructors run.
[[noreturn]] void fail_startup() {
    call_or(details::platform().message_box, ::MessageBoxW, nullptr, details::initialization_error_text, nullptr,
            details::initialization_error_style);
    std::exit(details::initialization_error_exit_code);
}

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
    PWSTR text = nullptr;
    HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &text);
    scope_exit free_text([&] { ::CoTaskMemFree(text); });
    // The folder text is freed by free_text on this path too, since that guard is already in
    // place.
    if (FAILED(hr)) throw_win32_error(static_cast<DWORD>(hr));
    return std::filesystem::path(text);
}

std::wstring loaded_module_path(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // When the buffer is too small, n equals the buffer size. The buffer then doubles, from
        // 260 to 520 and so on, and the call is made again.
        DWORD n = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring lower(std::wstring text) {
    if (!text.empty()) ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace

std::filesystem::path module_path() {
    // Only when the run time holds a non-empty program path; otherwise the module's own file name
    // is used.
    const wchar_t* program = _wpgmptr;
    if (program && *program) return std::filesystem::path(program);
    // The whole path also when it is longer than MAX_PATH: a cut one would name another file.
    return std::filesystem::path(loaded_module_path(nullptr));
}

std::filesystem::path documents_folder() {
    // If known_folder throws, the static is left uninitialised, so the next call resolves the
    // folder again.
    static const std::filesystem::path folder = known_folder(FOLDERID_Documents);
    return folder;
}

std::filesystem::path common_data_folder() {
    static const std::filesystem::path folder = known_folder(FOLDERID_ProgramData) / publisher_folder;
    return folder;
}

std::filesystem::path user_data_folder() {
    static const std::filesystem::path folder = known_folder(FOLDERID_RoamingAppData) / publisher_folder;
    return folder;
}

LONG instance_count() noexcept {
    HANDLE semaphore = details::instance_semaphore().get();
    LONG previous = 0;
    // Every running process holds one unit, so the previous count is the process count. With two
    // processes the count goes from 2 to 3, previous answers 2, and the wait brings the count back
    // to 2.
    if (semaphore == nullptr || !::ReleaseSemaphore(semaphore, 1, &previous)) return 0;
    ::WaitForSingleObject(semaphore, 0);  // takes back the unit that made the count readable
    return previous;
}

namespace details {

init_once_guard::~init_once_guard() {
    // Reached without complete(), that is, through an exception, so the block is marked with
    // flags_.
    if (once_ && !::InitOnceComplete(once_, flags_, nullptr)) std::abort();
}

void init_once_guard::complete() noexcept {
    // Clearing once_ leaves the destructor nothing to do.
    INIT_ONCE* once = std::exchange(once_, nullptr);
    if (once && !::InitOnceComplete(once, 0, nullptr)) std::abort();
}

startup_platform& platform() noexcept {
    static startup_platform calls;
    return calls;
}

bool initialize_locale() {
    // 85 wide characters is LOCALE_NAME_MAX_LENGTH.
    wchar_t wide[85] = {};
    std::string name;
    if (::LCIDToLocaleName(LOCALE_USER_DEFAULT, wide, 85, 0) > 0)
        for (const wchar_t* c = wide; *c; ++c) name += static_cast<char>(*c);  // locale names are ASCII
    _configthreadlocale(_DISABLE_PER_THREAD_LOCALE);
    try {
        std::locale::global(std::locale(name));
    } catch (const std::exception&) {
        // Even a run time that cannot describe the user's locale at all does not end the
        // process here.
        std::locale::global(user_default_locale());
    }
    // A false result makes initialize_lib end the process through fail_startup.
    return std::has_facet<std::ctype<char>>(std::locale());
}

bool initialize_lib() {
    if (!begin_once(library_once)) return true;
    init_once_guard guard(library_once);
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    if (!initialize_locale()) fail_startup();
    guard.complete();
    return true;
}

DWORD comctl32_version() {
    // The copy already loaded, such as one chosen by the manifest, is the one asked. A copy loaded
    // here is freed when loaded goes out of scope.
    HMODULE module = ::GetModuleHandleW(comctl32_name);
    unique_hmodule loaded;
    if (module == nullptr) {
        loaded.reset(::LoadLibraryExW(comctl32_name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
        // LOAD_LIBRARY_SEARCH_DEFAULT_DIRS fails on systems without the safe search flags, so the
        // plain search is tried next.
        if (!loaded) loaded.reset(::LoadLibraryW(comctl32_name));
        module = loaded.get();
    }
    if (module == nullptr) return 0;
    auto get_version = reinterpret_cast<DLLGETVERSIONPROC>(
        reinterpret_cast<void*>(::GetProcAddress(module, "DllGetVersion")));
    if (get_version == nullptr) return 0;
    DLLVERSIONINFO info{};
    info.cbSize = sizeof info;
    if (FAILED(get_version(&info))) return 0;
    // Version 6.10, for example, answers 0x6000A.
    return ((info.dwMajorVersion & 0xFFFF) << 16) | (info.dwMinorVersion & 0xFFFF);
}

bool running_on_wine() noexcept {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool common_controls_accepted(DWORD version, bool on_wine, const std::wstring& module) noexcept {
    if (version >= minimum_comctl32_version) return true;
    if (!on_wine) return false;
    // Wine's side-by-side copy lives in a folder named after its assembly identity:
    // ...\winsxs\<arch>_microsoft.windows.common-controls_6595b64144ccf1df_6.0.<build>_...\comctl32.dll
    try {
        // Lower-cased so that the folder and file-name comparisons ignore case.
        std::wstring path = lower(module);
        size_t winsxs = path.find(L"\\winsxs\\");
        if (winsxs == std::wstring::npos) return false;
        // 8 is the length of "\winsxs\" with both of its backslashes.
        size_t folder = winsxs + 8;
        size_t end = path.find(L'\\', folder);
        // comctl32.dll must sit directly in the folder just below winsxs.
        if (end == std::wstring::npos || path.substr(end + 1) != L"comctl32.dll") return false;
        std::wstring name = path.substr(folder, end - folder);
        static constexpr wchar_t identity[] = L"_microsoft.windows.common-controls_6595b64144ccf1df_6.";
        return name.find(identity) != std::wstring::npos;
    } catch (...) {
        return false;
    }
}

std::wstring choose_application_id(const std::wstring& application_id, const std::wstring& product_name,
                                   const std::filesystem::path& module) {
    if (!application_id.empty()) return application_id;
    if (!product_name.empty()) return product_name;
    // With both values empty, "C:\x\setup.tar.exe" yields "setup.tar".
    return module.stem().wstring();
}

void WINAPI com_error_handler(HRESULT code, IErrorInfo*) { throw_win32_error(static_cast<DWORD>(code)); }

named_semaphore& instance_semaphore() {
    static named_semaphore holder = [] {
        // Processes that share an application id open the same semaphore, and each adds one unit.
        // 0x7FFFFFFF is the largest count a LONG holds.
        named_semaphore semaphore(create_global_semaphore(0, 0x7FFFFFFF, application_id() + instance_semaphore_suffix));
        semaphore.release(1);  // this process's unit, for its lifetime
        return semaphore;
    }();
    return holder;
}

void initialize_app() {
    try {
        (void)common_data_folder();
        (void)user_data_folder();
        (void)documents_folder();
        // The folders are resolved first so that an unresolvable one ends the start-up through the
        // same box.
        const DWORD version = call_or(platform().comctl32_version, comctl32_version);
        const bool wine = call_or(platform().running_on_wine, running_on_wine);
        // Only a library already loaded in the process supplies a path. Without one the path is
        // empty and the Wine test fails.
        HMODULE loaded = ::GetModuleHandleW(comctl32_name);
        if (!common_controls_accepted(version, wine, loaded ? loaded_module_path(loaded) : std::wstring()))
            details::throw_logic_error();
    } catch (const std::exception&) {
        fail_startup();
    }

    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), common_control_classes};
    ::InitCommonControlsEx(&controls);

    version_info info;
    // This must come before instance_semaphore(), whose name is built from application_id().
    application_id_storage() =
        choose_application_id(info.string_value(L"ApplicationId"), info.product_name(), module_path());

    (void)instance_semaphore();
    _set_com_error_handler(&com_error_handler);
}

void initialize_app_once() {
    if (!begin_once(application_once)) return;
    init_once_guard guard(application_once);
    // An exception thrown after the try above, from version_info or the semaphore, leaves the
    // block failed, so the next caller runs initialize_app again.
    initialize_app();
    guard.complete();
}

}  // namespace details
}  // namespace tvx
