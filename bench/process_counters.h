// process_counters.h - what a soak run samples of its own process: open
// kernel handles, GDI objects and committed private memory, counted in ways
// that also work under Wine (where GetProcessHandleCount, GetGuiResources
// and the PrivateUsage counter do not).
#ifndef BENCH_PROCESS_COUNTERS_H
#define BENCH_PROCESS_COUNTERS_H

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// Handles valid in this process: GetHandleInformation on every handle value
// 4, 8, ... up to maxValue.
std::size_t openHandles(unsigned maxValue = 0x20000);

// The handle values themselves, and the object type of one ("Event",
// "Semaphore", "File"...; "?" when it cannot be asked), to name what grew.
std::vector<unsigned> openHandleValues(unsigned maxValue = 0x20000);
std::string handleType(unsigned value);

// GDI objects of this process, and how they were counted: GetGuiResources
// where it answers, else by asking GetObjectType of every handle index (Wine
// takes a handle without its upper word for any generation). 0 with the
// method "none" when neither works.
std::size_t gdiObjects(std::string& method);

// Bytes of committed private memory: a VirtualQuery walk of the address space.
std::size_t committedPrivateBytes();

// The working set (resident memory) of this process; under Wine on Linux
// this is the process's VmRSS, read by Wine from /proc/self/status.
// 0 when the system does not answer.
std::size_t residentBytes();

// The process's private bytes as the system reports them
// (GetProcessMemoryInfo's PrivateUsage); 0 when it does not answer.
std::size_t reportedPrivateBytes();

// Over every heap of the process (GetProcessHeaps, HeapWalk under each
// heap's lock): the bytes of the blocks in use, and the bytes the heaps have
// committed, in use or free. What the program holds grows the first; memory
// freed but kept by the heaps shows in the second alone. False when the heaps
// cannot be walked.
struct HeapBytes {
    std::size_t inUse = 0, committed = 0;
};
bool heapBytes(HeapBytes& out);

// CPU time of this process so far (user + kernel), milliseconds.
double processCpuMs();

}  // namespace bench

#endif
