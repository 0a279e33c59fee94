// The extension controls' start-up entries, at their levels of the static-initialiser table
// (controls/init_order.h): the property grid's window class, so that a dialog template can
// name it in a program that refers to nothing else of the grid, and the publisher's rules
// for the toolbars' saved state. This file is not part of the controls' archive, where a
// registration nothing refers to would be dropped: every program that links the controls
// links it as an object (controls/CMakeLists.txt).
#include "controls/init_order.h"
#include "controls/property_grid.h"
#include "controls/toolbar/toolbar_state.h"

namespace {

struct property_grid_class_entry {
    // The grid's own registrations (its messages, then the class) run first when the grid
    // is linked; this one makes sure of the class whatever the program refers to.
    property_grid_class_entry() { register_property_grid_class(); }
};
struct toolbar_state_rules_entry {
    toolbar_state_rules_entry() { tvx::details::install_toolbar_state_rules(); }
};
const property_grid_class_entry property_grid_class CLASSLIB_INIT(TVX_INIT_PROPERTY_GRID_CLASS);
const toolbar_state_rules_entry toolbar_state_rules CLASSLIB_INIT(TVX_INIT_TOOLBAR_STATE_RULES);

}  // namespace
