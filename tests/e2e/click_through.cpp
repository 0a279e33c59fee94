// Clicks through a fresh quick installation of the setup, as a person would, for the run
// command (tools/run-setup.sh):
//
//   click_through <setup.exe> [--shots]
//   click_through <setup.exe> --report
//
// It starts the setup with a temporary folder of the run's own, walks the pages with Next
// (start, mode, installation page), clicks Install, waits for the run's end, goes on to the
// end page and closes the wizard with Exit. With --shots it asks for a picture of every page
// and of the end state: it writes "shot <name>" to its output and waits for a line on its
// input before going on. Then it prints the run's log, the installed files, the uninstall
// entry, the product's path value, the shortcuts read back and the uninstall log. Exit code
// 0 when the installation succeeded and the setup ended normally, 1 otherwise. With --report
// it only prints what an installation left (after a person's run), with exit code 0 when
// the product is installed.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include <windows.h>

#include "e2e/machine_state.h"
#include "e2e/setup_driver.h"
#include "resources/resource.h"

namespace {

namespace fs = std::filesystem;

bool g_shots = false;

void Print(const std::wstring& text) {
    const std::string bytes = e2e::Utf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void Line(const std::wstring& text) { Print(text + L"\n"); }

// Asks the caller for a picture and waits until it has been taken.
void Shot(const std::wstring& name) {
    if (!g_shots) return;
    // Let the window finish painting the page it has just shown.
    Sleep(700);
    Line(L"shot " + name);
    std::string answer;
    std::getline(std::cin, answer);
}

const wchar_t* PageName(e2e::Page page) {
    switch (page) {
    case e2e::Page::start: return L"1-language";
    case e2e::Page::mode: return L"2-method";
    case e2e::Page::path: return L"3-folder";
    case e2e::Page::shortcut: return L"4-shortcuts";
    case e2e::Page::install: return L"5-installation";
    case e2e::Page::end: return L"6-end";
    default: return L"unknown";
    }
}

int Fail(const std::wstring& why) {
    Line(L"click_through: " + why);
    return 1;
}

// Answers every message box of the process with its first button (OK, or Yes), printing it.
void AnswerBoxes(DWORD process) {
    while (HWND box = e2e::FindMessageBox(process)) {
        Line(L"message box: " + e2e::MessageBoxText(box));
        e2e::Command(box, ::GetDlgItem(box, IDOK) ? IDOK : IDYES);
        e2e::WaitUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, std::chrono::seconds(10));
    }
}

void PrintTree(const fs::path& folder) {
    for (const auto& [path, bytes] : e2e::ReadTree(folder)) {
        const fs::path file = folder / path;
        Line(L"  " + file.wstring() + L"  (" + std::to_wstring(bytes.size()) + L" bytes" +
             (e2e::IsReadOnly(file) ? L", read-only)" : L")"));
    }
}

void PrintMachine() {
    const e2e::Places places = e2e::MachinePlaces();
    Line(L"\n== Installed files");
    PrintTree(places.installFolder());
    PrintTree(places.dataFolder());
    PrintTree(places.samplesFolder());
    Line(L"\n== Uninstall entry HKLM\\" + std::wstring(e2e::kProductUninstallKey));
    if (auto values = e2e::ReadKey(e2e::kProductUninstallKey)) {
        for (const auto& [name, value] : *values)
            Line(L"  " + name + L" = " + (value.type == REG_DWORD ? std::to_wstring(value.number()) : value.text()));
    } else {
        Line(L"  (missing)");
    }
    Line(L"\n== HKLM\\" + std::wstring(e2e::kPublisherKey));
    if (auto values = e2e::ReadKey(e2e::kPublisherKey)) {
        for (const auto& [name, value] : *values) Line(L"  " + name + L" = " + value.text());
    } else {
        Line(L"  (missing)");
    }
    Line(L"\n== Shortcuts");
    for (const fs::path& folder : {places.menuFolder(), places.commonDesktop}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().extension() != L".lnk") continue;
            if (auto link = e2e::ReadLink(entry.path()))
                Line(L"  " + entry.path().wstring() + L"\n    -> " + link->target + L"  (in " + link->workingFolder + L")");
        }
    }
    const fs::path log = places.installFolder() / L"Uninstall.ulog";
    Line(L"\n== " + log.wstring());
    Print(e2e::ReadUtf16Text(log));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return Fail(L"usage: click_through <setup.exe> [--shots]");
    const fs::path setup = fs::absolute(argv[1]);
    bool reportOnly = false;
    for (int i = 2; i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--shots") g_shots = true;
        if (std::wstring(argv[i]) == L"--report") reportOnly = true;
    }
    if (reportOnly) {
        PrintMachine();
        return e2e::KeyExists(e2e::kProductUninstallKey) && fs::exists(e2e::MachinePlaces().installFolder() / L"Uninstall.ulog") ? 0 : 1;
    }

    wchar_t tempRoot[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, tempRoot);
    const fs::path temp = fs::path(tempRoot) / (L"tvx_run_" + std::to_wstring(::GetCurrentProcessId()));
    fs::create_directories(temp);

    e2e::SetupProcess process(setup, temp);
    HWND wizard = nullptr;
    e2e::WaitUntil([&] {
        AnswerBoxes(process.id());
        return (wizard = e2e::FindWizard(process.id())) != nullptr || !process.Running();
    }, std::chrono::seconds(60));
    if (!wizard) return Fail(L"the wizard did not open");
    Line(L"wizard: " + e2e::Text(wizard));

    // The pages of a quick installation, each shown, pictured and left with Next.
    for (e2e::Page page : {e2e::Page::start, e2e::Page::mode, e2e::Page::install}) {
        if (!e2e::WaitForPage(wizard, page)) return Fail(std::wstring(L"page not shown: ") + PageName(page));
        HWND shown = e2e::VisiblePage(wizard);
        Line(std::wstring(L"page ") + PageName(page) + L": " + e2e::ItemText(shown, IDC_INFORMATION) +
             e2e::ItemText(shown, IDC_STATUS));
        Shot(PageName(page));
        if (page == e2e::Page::install) break;
        e2e::Click(wizard, IDOK);
    }
    if (!e2e::RunInstallation(wizard)) return Fail(L"the installation did not end");
    HWND installPage = e2e::VisiblePage(wizard);
    const std::wstring status = e2e::ItemText(installPage, IDC_STATUS);
    Shot(L"5-installation-done");
    Line(L"\n== The run's log");
    Line(e2e::ItemText(installPage, IDC_LOG));
    Line(L"status: " + status);
    // After a success Back is disabled on this page and Next leads on; after a failure Back
    // stays and Next reads Install again.
    const bool done = !e2e::ItemEnabled(wizard, IDC_BACK) && e2e::ItemEnabled(wizard, IDOK);
    if (done) {
        e2e::Click(wizard, IDOK);
        if (e2e::WaitForPage(wizard, e2e::Page::end)) Shot(PageName(e2e::Page::end));
    }
    e2e::Click(wizard, IDCANCEL);
    // A failed installation asks whether to leave it unfinished.
    e2e::WaitUntil([&] {
        AnswerBoxes(process.id());
        return !process.Running();
    }, std::chrono::seconds(60));
    Shot(L"7-end-state");
    const auto exitCode = process.WaitForExit(std::chrono::seconds(10));
    PrintMachine();
    std::error_code error;
    const bool tempEmpty = fs::is_empty(temp, error);
    fs::remove_all(temp, error);
    Line(L"\nsetup exit code: " + (exitCode ? std::to_wstring(static_cast<int>(*exitCode)) : std::wstring(L"(running)")));
    if (!tempEmpty) Line(L"the run's temporary folder was not emptied");
    return done && exitCode && *exitCode == 0 ? 0 : 1;
}
