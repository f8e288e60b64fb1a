// DATA lists: the values of a program's DATA statements, read in order.
#pragma once

#include "runtime/runtime_string.h"

// One DATA value: a number, or a text when text is not null.
struct DataItem {
    double number;
    const char* text;
};

// One DATA list of the program and the index of the next item to read.
struct DataBlock {
    const DataItem* items;
    int count;
    int position;
};

// The list being read; null until the first DATAREWIND.
extern DataBlock* currentDataBlock;

void DATAREWIND(DataBlock& block);
// The next item as a number; a text item reads through strtod (0 when it
// holds no number). Past the end, or before any DATAREWIND: error 20.
double DATAREADNUMBER();
// The next item as a text; a number item is written in the number text form.
RuntimeString DATAREADTEXT();
