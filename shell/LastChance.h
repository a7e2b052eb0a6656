#pragma once
// The last-chance report for failures that escape the start-up sequence.

#include <exception>

namespace shell {

// Shows the "Application Error" box naming the failure's class and message,
// and returns the exit code the program ends with (1).
int ShowLastChance(std::exception_ptr failure);

} // namespace shell
