// Native build: threads are not held (see Threads.h). The hook layer's callers
// on this build, the tests, rewrite code only while no other thread runs it.
#include "platform/Threads.h"

namespace Platform
{
    FreezeOtherThreads::FreezeOtherThreads(InstructionPointerFix, void*) {}
    FreezeOtherThreads::~FreezeOtherThreads() {}
}
