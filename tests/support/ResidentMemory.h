#pragma once
// How much of the test process's memory is resident, as the system counts it.

namespace support {

// In KiB: the resident set on Linux, the working set on Windows.
long ResidentKiB();

} // namespace support
