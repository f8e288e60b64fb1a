#include "frame/platform_info.h"

RuntimeString QueryPlatformInfo(const RuntimeString& key) {
    return RuntimeString(key.GetLength() == 0 ? "GP2X" : "NO_DATA");
}
