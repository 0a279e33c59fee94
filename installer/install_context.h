#pragma once
// The temporary files of one installation run: the run's temporary folder and the files the
// package engine wrote into it. Ending the context removes them, on every way out of a run.
#include <string>
#include <vector>

struct InstallContext {
    // Registers itself as the context of the run in progress.
    explicit InstallContext(std::wstring folder);
    // Removes every listed file, then the folder with whatever is left in it, ignoring
    // failures, and clears g_pInstallContext.
    ~InstallContext();
    InstallContext(const InstallContext&) = delete;
    InstallContext& operator=(const InstallContext&) = delete;

    std::wstring folder;              // the run's temporary folder
    std::vector<std::wstring> files;  // the temporary files written so far
};

// The context of the run in progress; null at other times.
extern InstallContext* g_pInstallContext;
