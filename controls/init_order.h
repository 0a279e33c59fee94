#pragma once
// The extension controls' static initialisers, in the order the program needs them: all
// of them run at the class library's level for extensions, and these steps order them
// among themselves whatever the order in which their objects are linked.
#include "classlib/init_order.h"

#define TVX_INIT_PROPERTY_GRID          (CLASSLIB_INIT_EXTENSIONS + 0)   // messages, window class
#define TVX_INIT_PROPERTY_GRID_CLASS    (CLASSLIB_INIT_EXTENSIONS + 1)   // start-up: the class again
#define TVX_INIT_TOOLBAR_CLASS          (CLASSLIB_INIT_EXTENSIONS + 10)  // CTvxToolBar's record
#define TVX_INIT_EDIT_BOX_BUTTON_CLASS  (CLASSLIB_INIT_EXTENSIONS + 11)
#define TVX_INIT_COMBO_BOX_BUTTON_CLASS (CLASSLIB_INIT_EXTENSIONS + 12)
#define TVX_INIT_SLIDER_BUTTON_CLASS    (CLASSLIB_INIT_EXTENSIONS + 13)
#define TVX_INIT_EDIT_ACCELERATORS      (CLASSLIB_INIT_EXTENSIONS + 14)  // the table's exit entry
#define TVX_INIT_FONT_HOLDERS           (CLASSLIB_INIT_EXTENSIONS + 15)
#define TVX_INIT_MENU_BUTTON_CLASS      (CLASSLIB_INIT_EXTENSIONS + 16)
#define TVX_INIT_TOOLBAR_STATE_RULES    (CLASSLIB_INIT_EXTENSIONS + 17)  // start-up
