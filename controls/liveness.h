#pragma once
// The controls watch their objects across the notifications they send with the class
// library's liveness (classlib/liveness.h), which the class library's own controls use too.
#include "classlib/liveness.h"

namespace tvx::details {
using classlib::details::liveness;
}  // namespace tvx::details
