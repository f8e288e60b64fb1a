/*
 * Reads DATA values in order from the list DATAREWIND last selected, converting each item to the
 * asked type; any read past the end, or before any rewind, is a fatal runtime error.
 */
#include "runtime/data_list.h"

#include <cstdlib>

#include "frame/runtime_error.h"
#include "runtime/number_text.h"

DataBlock* currentDataBlock = nullptr;

namespace {
const DataItem& NextItem() {
    DataBlock* block = currentDataBlock;
    // A negative position also counts as out of data.
    if (block == nullptr || block->position < 0 || block->position >= block->count)
        FatalRuntimeError(kErrorOutOfData);
    return block->items[block->position++];
}
}  // namespace

void DATAREWIND(DataBlock& block) {
    currentDataBlock = &block;
    block.position = 0;
}

double DATAREADNUMBER() {
    const DataItem& item = NextItem();
    return item.text != nullptr ? std::strtod(item.text, nullptr) : item.number;
}

RuntimeString DATAREADTEXT() {
    const DataItem& item = NextItem();
    return item.text != nullptr ? RuntimeString(item.text) : NumberToText(item.number);
}
