/*
 * Trims the C library's heap, keeping no spare bytes at its top.
 */
#include "rtl/FreedMemory.h"

#include <malloc.h>

namespace rtl {

void ReturnFreedMemory() noexcept {
    malloc_trim(0);
}

} // namespace rtl
