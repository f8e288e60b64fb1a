// The list dialog: a modal gold message box over the grabbed screen, with a
// title, message lines and a row of buttons; it answers the chosen button.
#pragma once

#include "runtime/runtime_array.h"
#include "runtime/runtime_string.h"

struct ListDialogEntry {
    RuntimeString caption;
    double left;   // x of the button's left edge
    double right;  // left + 10 + 6 x caption length
    double spare;
};

// Redimensioned by every dialog to its buttons.
extern RuntimeArray<ListDialogEntry> listEntries;
// The pointer's button states as the dialog last read them.
extern double pointerButton1;
extern double pointerButton2;

// One line per element of the first dimension of lines, one button per
// element of the first dimension of buttons. Left and right move the focus,
// B chooses it; with pointer support a tap on a button chooses that button.
// The answer is the button's index from 0.
double RunListDialog(RuntimeArray<RuntimeString>& lines, RuntimeArray<RuntimeString>& buttons,
                     const RuntimeString& title, double fill);
