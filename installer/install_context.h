#pragma once
// The temporary files of one installation run: the run's temporary folder and the files the
// package engine wrote into it. Ending the context removes them, on every way out of a run.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/handles.h"

struct InstallContext {
    // Registers itself as the context of the run in progress.
    explicit InstallContext(std::wstring folder);
    // Removes what the context holds (Remove) and clears g_pInstallContext.
    ~InstallContext();
    // Removes every listed file, lets the held folders go, then removes the folder and the
    // backup folders with whatever is in them but the kept backups, going on past what cannot
    // be removed. Also before the run ends, when the session ends during it: then a file in
    // use in those folders (the graphics runtime's setup library, while its setup runs) is
    // handed to TAKEAWAY, which may move it out of them, so that its folder goes too. Nothing
    // outside those folders is handed over, nor a kept backup.
    using TakeAwayCall = std::function<void(const std::wstring& file)>;
    void Remove(const TakeAwayCall& takeAway = nullptr) noexcept;
    InstallContext(const InstallContext&) = delete;
    InstallContext& operator=(const InstallContext&) = delete;

    // Keeps the folder FOLDER open until the context ends, sharing it for reading and writing
    // but not for deletion: no other program can rename or remove it while the run works in
    // it (the user's temporary folder is open to every program of the user), and what the
    // run writes, loads and removes in it is not hindered. False with the last error when
    // the folder cannot be opened.
    bool Hold(const std::wstring& folder);

    std::wstring folder;              // the run's temporary folder
    std::vector<std::wstring> files;  // the temporary files written so far
    // The run's private folders for backups besides FOLDER, each with the folder it was
    // asked for in (a volume's root, or FOLDER's parent); an empty folder where none could be
    // made, so that the run asks no more. Those made are removed with the context.
    struct BackupPlace {
        std::wstring in;
        std::wstring folder;
    };
    std::vector<BackupPlace> backupPlaces;
    // The root of FOLDER's volume, looked up once for the run; empty when it is unknown.
    std::optional<std::wstring> volume;
    // Backups that a rollback could not put back: each is the only copy of a file the run
    // replaced, so it stays where it is, and the folder that holds it stays too.
    std::vector<std::wstring> keptBackups;
    // The folders held open (Hold).
    std::vector<tvx::unique_file> heldFolders;
};

// The context of the run in progress; null at other times.
extern InstallContext* g_pInstallContext;
