#pragma once

// Counts every heap allocation (operator new) of the program it is linked into. The replacement
// operators live in allocation_count.cpp, a translation unit of their own.

namespace kelvo::bench {

// Allocations so far, on any thread.
long allocation_count();

}  // namespace kelvo::bench
