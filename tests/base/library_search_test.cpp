#include "base/library_search.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "base/handles.h"
#include "support/child_process.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kBesideProgram[] = L"tvx_shell_test_library.dll";
constexpr wchar_t kInCurrentFolder[] = L"tvx_current_folder_library.dll";
constexpr unsigned long kModuleNotFound = VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND);

fs::path ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

fs::path ModuleFile(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(module, path, MAX_PATH);
    return fs::path(path);
}

fs::path SystemFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetSystemDirectoryW(path, MAX_PATH);
    return fs::path(path);
}

bool Loads(const wchar_t* name) {
    tvx::unique_hmodule module(::LoadLibraryW(name));
    return static_cast<bool>(module);
}

// Child: in the current folder ARGS[0] (which holds kInCurrentFolder), with the search
// restricted when ARGS[1] is "restricted"; exit code bit 1 when the library beside the
// program loads by its bare name, bit 2 when the one in the current folder does, bit 4
// when a system library that the program has not loaded yet does (msimg32, which is not
// one of the system's known libraries either).
const tvx_test::child_entry bare_names_child{L"bare-names", [](const std::vector<std::wstring>& args) {
    if (args.size() != 2 || !::SetCurrentDirectoryW(args[0].c_str())) return 100;
    if (args[1] == L"restricted") tvx::restrict_library_search();
    return (Loads(kBesideProgram) ? 1 : 0) | (Loads(kInCurrentFolder) ? 2 : 0) | (Loads(L"msimg32.dll") ? 4 : 0);
}};

LONG CALLBACK ExitWithExceptionCode(EXCEPTION_POINTERS* pointers) {
    ::ExitProcess(pointers->ExceptionRecord->ExceptionCode);
}

// Child: asks the delay-load hook for the library ARGS[0]; ends with the code of the
// exception the hook raises, 0 when the library loaded, 1 when the hook declined.
const tvx_test::child_entry delay_load_child{L"delay-load", [](const std::vector<std::wstring>& args) {
    if (args.size() != 1) return 100;
    ::AddVectoredExceptionHandler(1, &ExitWithExceptionCode);
    const std::string name(args[0].begin(), args[0].end());
    DelayLoadInfo info{};
    info.cb = sizeof info;
    info.szDll = name.c_str();
    return tvx::details::delay_load_notify(dliNotePreLoadLibrary, &info) ? 0 : 1;
}};

TEST(LibrarySearch, RestrictedSearchTakesNoBareNameFromTheProgramsOrTheCurrentFolder) {
    tvx_test::scratch_folder current;
    fs::copy_file(ProgramFolder() / kBesideProgram, current / kInCurrentFolder);
    // Without the restriction both folders are searched: the fixture shows what is refused.
    EXPECT_EQ(tvx_test::run_child(L"bare-names", {current.path().wstring(), L"standard"}), 7u);
    EXPECT_EQ(tvx_test::run_child(L"bare-names", {current.path().wstring(), L"restricted"}), 4u);
}

TEST(LibrarySearch, DelayLoadedLibraryComesFromSystem32) {
    std::string name = "VERSION.dll";
    DelayLoadInfo info{};
    info.cb = sizeof info;
    info.szDll = name.c_str();
    const auto module = reinterpret_cast<HMODULE>(tvx::details::delay_load_notify(dliNotePreLoadLibrary, &info));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(fs::equivalent(ModuleFile(module).parent_path(), SystemFolder()), true) << ModuleFile(module);
    EXPECT_EQ(tvx_test::run_child(L"delay-load", {L"msimg32.dll"}), 0u);
}

TEST(LibrarySearch, DelayLoadOfALibraryMissingFromSystem32EndsWithModuleNotFound) {
    // It lies beside the program and in the current folder: the hook takes it from neither.
    EXPECT_EQ(tvx_test::run_child(L"delay-load", {kBesideProgram}), kModuleNotFound);
    EXPECT_EQ(tvx_test::run_child(L"delay-load", {L"..\\tvx_shell_test_library.dll"}), kModuleNotFound);
}

TEST(LibrarySearch, HookLeavesEveryOtherNotificationToTheHelper) {
    std::string name = "VERSION.dll";
    DelayLoadInfo info{};
    info.cb = sizeof info;
    info.szDll = name.c_str();
    for (unsigned notification : {dliStartProcessing, dliNotePreGetProcAddress, dliFailLoadLib,
                                  dliFailGetProc, dliNoteEndProcessing})
        EXPECT_EQ(tvx::details::delay_load_notify(notification, &info), nullptr) << notification;
    EXPECT_EQ(tvx::details::delay_load_notify(dliNotePreLoadLibrary, nullptr), nullptr);
}

}  // namespace
