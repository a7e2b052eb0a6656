#pragma once
// Freed memory given back to the operating system.

namespace rtl {

// Gives back what the C library's heap holds free, after a large block has
// gone that was below its mapping threshold.
void ReturnFreedMemory() noexcept;

} // namespace rtl
