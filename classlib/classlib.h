#pragma once
// The class library: everything an application built on it includes.
#include "classlib/init_order.h"
#include "classlib/types.h"
#include "classlib/cstring.h"
#include "classlib/object.h"
#include "classlib/message_map.h"
#include "classlib/window.h"
#include "classlib/gdi.h"
#include "classlib/controls.h"
#include "classlib/dialog.h"
#include "classlib/app.h"
