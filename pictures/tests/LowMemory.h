#pragma once

#include <functional>

namespace kvetlor::testing {

// Runs body in a child process whose address space may grow by at most headroomMB beyond what it
// has at the fork, and returns true when the child exited normally with body's result true.
// An abort, a crash or an exception leaving body (std::bad_alloc) gives false. Skipped under
// AddressSanitizer, whose allocator dies on a failed allocation instead of failing it, and
// ThreadSanitizer, whose shadow memory no address-space limit leaves room for (the caller checks
// LowMemorySupported()).
bool RunWithAddressSpaceLimit(std::size_t headroomMB, const std::function<bool()>& body);
bool LowMemorySupported();

} // namespace kvetlor::testing
