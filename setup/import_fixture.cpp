// A program that binds version.dll at load time, which the import check must refuse.
#include <windows.h>

int main() {
    DWORD handle = 0;
    return static_cast<int>(::GetFileVersionInfoSizeW(L"kernel32.dll", &handle) == 0);
}
