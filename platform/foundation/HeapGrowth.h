#pragma once
// How the process's heap takes memory from the system.

namespace platform {

// Each heap grows by 64 MB at a time and keeps up to 64 MB free at its top, instead of 128 KB: reading a
// large library makes records by the hundred thousand, and every small step is a system call, while a
// trimmed top is faulted in again by the next rebuild of the list. Only the pages touched are resident.
// Call once, early in main.
void growHeapInLargeSteps();

}  // namespace platform
