// A process of its own product (its application id is used by nothing else), for the count
// of running processes: "count" runs the start-up and exits with tvx::instance_count read
// twice (both must agree, else -1); "hold READY RELEASE" runs the start-up, signals the
// event READY and stays until the event RELEASE is set.
#include <windows.h>

#include <cstring>

#include "base/startup.h"

int main(int argc, char** argv) {
    tvx::details::initialize_lib();
    tvx::details::initialize_app_once();
    if (argc >= 2 && std::strcmp(argv[1], "count") == 0) {
        LONG first = tvx::instance_count();
        LONG second = tvx::instance_count();
        return first == second ? static_cast<int>(first) : -1;
    }
    if (argc >= 4 && std::strcmp(argv[1], "hold") == 0) {
        HANDLE ready = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
        HANDLE release = ::OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
        if (!ready || !release) return 2;
        ::SetEvent(ready);
        ::WaitForSingleObject(release, 60000);
        return 0;
    }
    return 3;
}
