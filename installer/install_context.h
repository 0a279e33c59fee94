#pragma once
// The temporary files of one installation run: the run's temporary folder and the files the
// package engine wrote into it. Ending the context removes them, on every way out of a run.
#include <string>
#include <vector>

struct InstallContext {
    // Registers itself as the context of the run in progress.
    explicit InstallContext(std::wstring folder);
    // Removes every listed file, then the folder and the backup folders with whatever is
    // left in them, ignoring failures, and clears g_pInstallContext.
    ~InstallContext();
    InstallContext(const InstallContext&) = delete;
    InstallContext& operator=(const InstallContext&) = delete;

    std::wstring folder;              // the run's temporary folder
    std::vector<std::wstring> files;  // the temporary files written so far
    // The run's private folders on other volumes than FOLDER's, made for backups that a move
    // must keep on their own volume; removed with whatever is left in them.
    std::vector<std::wstring> backupFolders;
};

// The context of the run in progress; null at other times.
extern InstallContext* g_pInstallContext;
