// libFuzzer target: the run-time integer conversion against the reference.
// Any disagreement, in the value, the refusal or its message, stops the run
// with the input saved as a crash artifact.

#include "StrToIntCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = fuzzcheck::DecodeInput(data, size);
    if (const auto mismatch = fuzzcheck::FindMismatch(text)) {
        std::fprintf(stderr, "MISMATCH: %s\n", mismatch->c_str());
        __builtin_trap();
    }
    return 0;
}
