#pragma once
// A test program can start itself again to play a second process: a child entry is
// registered by name, and the program started with "--tvx-child=NAME [args...]" runs only
// that entry and exits with its result.
#include <functional>
#include <string>
#include <vector>

#include "base/handles.h"

namespace tvx_test {

using child_main = std::function<int(const std::vector<std::wstring>& args)>;

// Registers a child entry; use at namespace scope: static tvx_test::child_entry e{L"name", fn};
struct child_entry {
    child_entry(const wchar_t* name, child_main entry);
};

// Starts this test program as the child NAME with ARGS and returns its process and thread
// handles after it has started; throws std::system_error on failure.
tvx::unique_process_information start_child(const std::wstring& name, const std::vector<std::wstring>& args = {});

// Starts the child and waits for it; returns its exit code.
unsigned long run_child(const std::wstring& name, const std::vector<std::wstring>& args = {},
                        unsigned long timeout_ms = 60000);

// Runs the registered child entry when the command line asks for one. Called by main.
bool dispatch_child(int& exit_code);

}  // namespace tvx_test
