// Holds the desktop of a test session's Wine server for as long as the session lasts;
// tools/wine-session.sh starts it, with no output of its own, and the server's end ends it.
//
// The first program of a Wine session that uses the desktop starts Wine's desktop process,
// which inherits that program's error output and stays while any program of the session uses
// the desktop. Started by a test program, it would hold that program's output open, and
// ctest waits for the output to end: the test would end only when no other program had used
// the desktop for a second, often with the whole run. Started here, the desktop process
// holds nothing of a test's, and it is started once per session.
//
// It prints "ready" once the desktop exists. Its only window is a message-only one: no
// broadcast, enumeration or activation of top-level windows meets it.
#include <cstdio>

#include <windows.h>

int main() {
    ::GetDesktopWindow();
    if (!::CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) return 1;
    std::puts("ready");
    std::fflush(stdout);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return 0;
}
