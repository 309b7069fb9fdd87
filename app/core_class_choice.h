// The rule editor's choice of a core class: a label and a drop-down list
// made when the editor opens, in the free space to the left of the enable
// check box, so that the editor's template and every control in it stay
// where they are. In the tab order they follow the mask button.
#pragma once

#include <windows.h>

#include "engine/limit_rule.h"

namespace tarrowin {

// Makes the label and the list in `dialog` (once) and selects `value`.
void ShowCoreClassChoice(HWND dialog, CoreClass value);

// The class chosen; any when nothing is.
CoreClass ChosenCoreClass(HWND dialog);

}  // namespace tarrowin
