/*
 * The two fatal RuntimeArray errors: index out of range, storage refused.
 */
#include "runtime/runtime_array.h"

#include "frame/runtime_error.h"

void RuntimeArrayIndexError() {
    FatalRuntimeError(kErrorIndex);
}

void RuntimeArrayStorageError() {
    FatalRuntimeError(kErrorArgument);
}
