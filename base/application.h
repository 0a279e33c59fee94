#pragma once
// Product identity: which of the publisher's products the running process belongs to, the
// product key name that names its registry entries and default folders, the application id
// that prefixes the names of the kernel objects its processes share, and the path of the
// product's installed main executable.
#include <string>

#include <windows.h>

namespace tvx {

// High byte the product family (1 Fennrow, 2 Maldrin, 3 Quendrix, 4 Verandel, 5 Brisonel),
// low byte the major version. Zero until the application sets it, once, before any reader
// runs; the library itself never writes it.
extern int product_code;

// The publisher's key under HKEY_LOCAL_MACHINE, which holds the path value of each installed
// product.
inline constexpr wchar_t publisher_key[] = L"Software\\Tarvex";

// The product key name of CODE, e.g. "Verandel 7" for 0x0407. Throws std::logic_error
// ("logic error") for a code that no row of the product table covers.
std::wstring product_key_name(int code);

// The name of the value under publisher_key that holds the full path of the main executable
// of the product CODE: its product key name followed by " Path". Throws as product_key_name.
std::wstring product_path_value_name(int code);

// The application id, empty until the process start-up has assigned it.
const std::wstring& application_id() noexcept;

// The full path of the installed main executable of the product CODE, as the setup stored
// it, or empty when the product is not installed, the path names nothing that exists, or
// anything fails on the way (an error cannot be told apart from an absent product). Reads
// the registry on every call.
std::wstring installed_product_path(int code);

namespace details {

// Throws std::logic_error with the text "logic error".
[[noreturn]] void throw_logic_error();

// The application id's holder; the process start-up assigns it once, before any reader
// runs, and nothing changes it afterwards.
std::wstring& application_id_storage() noexcept;

// installed_product_path below ROOT instead of HKEY_LOCAL_MACHINE (ROOT may be an open key).
std::wstring installed_product_path(HKEY root, int code);

}  // namespace details
}  // namespace tvx
