#include "rtl/FreedMemory.h"

#include <malloc.h>

namespace rtl {

void ReturnFreedMemory() noexcept {
    // The C run-time's heap gives its free pages back to the system.
    _heapmin();
}

} // namespace rtl
