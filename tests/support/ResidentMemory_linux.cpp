/*
 * Converts the resident page count in /proc/self/statm to KiB; an unreadable file gives 0.
 */
#include "support/ResidentMemory.h"

#include <unistd.h>

#include <fstream>

namespace support {

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace support
