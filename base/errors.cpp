#include "base/errors.h"

#include <system_error>

namespace tvx {

void throw_win32_error(DWORD code) {
    throw std::system_error(static_cast<int>(code), std::system_category(), "");
}

}  // namespace tvx
