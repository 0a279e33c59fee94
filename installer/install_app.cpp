#include "installer/install_app.h"

#include <cstdlib>
#include <exception>
#include <random>
#include <string>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <shlobj.h>
#include <shlwapi.h>

#include "base/application.h"
#include "base/language.h"
#include "base/messages.h"
#include "base/seams.h"
#include "installer/exit_codes.h"
#include "installer/install_run.h"
#include "resources/resource.h"

bool g_bCpuSupported = false;

const wchar_t kCpuNotSupportedMessage[] =
    L"This Version is not compatible with your Configuration.\n\n"
    L"Cette version n'est pas compatible avec votre configuration.\n\n"
    L"Diese Version ist nicht mit Ihrer Konfiguration kompatibel.";

namespace {

// Languages by index (tvx::language) with texts of their own.
constexpr std::uint32_t kInstallerLanguages = 0x81A9F;
// The string-table block of each language index.
constexpr unsigned kTextBlocks[tvx::language_count] = {
    1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 10, 6, 13, 14, 15, 16, 17, 18, 19, 20, 21};
constexpr UINT kBlockSize = 1000;

constexpr wchar_t kTempFolderPrefix[] = L"tarvex_{";

// A random GUID from the system's random source, which the C run time's rand_s reads. Boost's
// default generator would load the cryptography library for it, which costs the run more than
// 3 MB of working set under Wine for the 16 bytes it needs.
std::wstring NewGuid() {
    std::random_device source("rand_s");
    boost::uuids::basic_random_generator<std::random_device> generator(source);
    return boost::uuids::to_wstring(generator());
}

// An entry that is "#", or missing, is not translated.
bool IsUntranslated(UINT id) {
    const wchar_t* text = nullptr;
    const int n = ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    return n <= 0 || text == nullptr || (n == 1 && text[0] == L'#');
}

CString ErrorText(DWORD code, const wchar_t* call) {
    CString text;
    text.Format(L"%08x (%s)", static_cast<unsigned>(code), call);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CInstallApp

IMPLEMENT_DYNAMIC(CInstallApp, CWinApp)

BEGIN_MESSAGE_MAP(CInstallApp, CWinApp)
END_MESSAGE_MAP()

CInstallApp::CInstallApp()
    : CWinApp(nullptr),
      m_installerMutex(tvx::installer_mutex_name(tvx::application_id()), false, true) {
    tvx::product_code = kSetupProductCode;
    // The journal's log header names the product as the setup does.
    m_log.m_services.productName = [] { return GetProductName(false); };
    // A previous log's shortcuts count only inside the folders the run puts its own in.
    m_log.m_services.shellFolder = [](int csidl) { return RunShellFolder(nullptr, csidl); };
    // The wizard frame takes its icon from the hook; the icon is shared, the system frees it.
    HICON icon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                 IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    tvx::set_ui_icon([icon] { return icon; });
}

// The members go in the reverse order of their declaration: the journal, the folders, the
// mutex (released when owned), the installed version's text, then the CWinApp base.
CInstallApp::~CInstallApp() = default;

int CInstallApp::ExitInstance() { return SetupExitCode(m_bDone, m_bRunFailed); }

InstallState CInstallApp::GetInstallState(CString* version) const {
    const auto state = static_cast<InstallState>(m_nInstallState);
    if (version && (state == NewerInstalled || state == Update)) *version = m_strInstalledVersion;
    return state;
}

bool CInstallApp::MakeTempFolderName(CString* error) {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length > kMaxTempFolderLength) {
        // A path that is merely too long is an answer, not a failure of the call: the last
        // error is then stale or 0, and says nothing about it.
        const DWORD code = length == 0 ? ::GetLastError() : ERROR_FILENAME_EXCED_RANGE;
        if (error) *error = ErrorText(code, L"GetTempPath");
        return false;
    }
    const std::wstring name = kTempFolderPrefix + NewGuid() + L"}";
    // PathAppendW empties its buffer when the result would not fit.
    if (!::PathAppendW(folder, name.c_str())) {
        if (error) *error = ErrorText(ERROR_FILENAME_EXCED_RANGE, L"PathAppend");
        return false;
    }
    m_strTempFolder = folder;
    return true;
}

CInstallApp& GetInstallApp() {
    CInstallApp* app = DYNAMIC_DOWNCAST(CInstallApp, AfxGetApp());
    if (app == nullptr) std::terminate();
    return *app;
}

// ---------------------------------------------------------------------------------------
// Texts

LPCWSTR LoadText(UINT frenchId) {
    auto language = static_cast<unsigned>(tvx::current_language().index);
    if (!IsInstallerLanguage(language)) language = static_cast<unsigned>(tvx::language::english);
    if (language == static_cast<unsigned>(tvx::language::french)) return MAKEINTRESOURCEW(frenchId);
    const UINT candidate = frenchId + (TextBlock(language) - 1) * kBlockSize;
    if (!IsUntranslated(candidate)) return MAKEINTRESOURCEW(candidate);
    const UINT english = frenchId + kBlockSize;
    if (language != static_cast<unsigned>(tvx::language::english) && !IsUntranslated(english))
        return MAKEINTRESOURCEW(english);
    return MAKEINTRESOURCEW(frenchId);
}

CString LoadTextString(UINT frenchId) { return CString(LoadText(frenchId)); }

CString GetAppTitle(bool withProduct) {
    CString title = LoadTextString(IDS_INSTALLER);
    if (withProduct) title += CString(L" " + GetProductName(false));
    return title;
}

void CInstallApp::UpdateAppName() {
    std::free(const_cast<wchar_t*>(m_pszAppName));
    m_pszAppName = _wcsdup(GetAppTitle(true));
    AfxGetModuleState()->m_lpszCurrentAppName = m_pszAppName;
}

std::wstring ShellFolder(int csidl, HWND owner) {
    wchar_t folder[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(owner, folder, csidl, FALSE)) return {};
    return folder;
}

std::wstring GetProductName(bool withoutVersion) {
    std::wstring name = kProductName;
    if (!withoutVersion) name += std::wstring(L" ") + kProductVersionText;
    return name;
}

bool IsAcceptedLanguage(unsigned language) {
    return language < tvx::language_count && (kAcceptedLanguages >> language & 1u) != 0;
}

bool IsInstallerLanguage(unsigned language) {
    return language < tvx::language_count && (kInstallerLanguages >> language & 1u) != 0;
}

unsigned TextBlock(unsigned language) {
    return language < tvx::language_count ? kTextBlocks[language] : 0;
}

// ---------------------------------------------------------------------------------------
// Processor check

ProcessorCheckCalls& GetProcessorCheckCalls() {
    static ProcessorCheckCalls calls;
    return calls;
}

void CheckCpuSupport() {
    const auto& calls = GetProcessorCheckCalls();
    if (tvx::call_or(calls.isProcessorFeaturePresent, ::IsProcessorFeaturePresent, PF_XMMI64_INSTRUCTIONS_AVAILABLE)) {
        g_bCpuSupported = true;
        return;
    }
    // No owner and no caption: the system's default caption.
    tvx::call_or(calls.messageBox, ::MessageBoxW, nullptr, kCpuNotSupportedMessage, nullptr, MB_ICONERROR);
    ::ExitProcess(kExitCpuNotSupported);
}
