#pragma once
// The setup's process exit codes, for a script or a deployment tool that runs it: they tell
// an installation that completed from one that did not, and why. Where the system's own
// installer has a code that says the same, it is that one.

// An installation completed in this run.
inline constexpr int kExitInstalled = 0;
// The processor lacks SSE2: the processor check, before anything else, ends the process.
inline constexpr int kExitCpuNotSupported = 1;
// The user left before anything was installed, or the start-up stopped before the wizard
// (another setup running, no administrator rights, the product left running)
// (ERROR_INSTALL_USEREXIT).
inline constexpr int kExitUserLeft = 1602;
// The last installation run failed (and was rolled back), and the user then left
// (ERROR_INSTALL_FAILURE).
inline constexpr int kExitRunFailed = 1603;
// (The base library's start-up ends the process with -11 when the user's locale, a known
// folder or the common controls are unusable.)

// The exit code once the wizard has closed: INSTALLED, an installation completed in this run;
// LAST_RUN_FAILED, the last run of the installation failed.
constexpr int SetupExitCode(bool installed, bool lastRunFailed) noexcept {
    return installed ? kExitInstalled : lastRunFailed ? kExitRunFailed : kExitUserLeft;
}
