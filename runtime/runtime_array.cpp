#include "runtime/runtime_array.h"

#include "frame/runtime_error.h"

void RuntimeArrayIndexError() {
    FatalRuntimeError(9);
}

void RuntimeArrayStorageError() {
    FatalRuntimeError(7);
}
