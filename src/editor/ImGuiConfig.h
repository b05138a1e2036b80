// Build options of Dear ImGui as the editor uses it (the library includes
// this file first in each of its own sources and in every user of imgui.h).
#pragma once

#ifdef LORVANE_IMGUI_THROWING_ASSERT
// The native build, where only tests and tools run the library: a failed
// assertion (an unpaired begin/end, a bad id stack) becomes an exception the
// test sees, instead of an abort.
#include <stdexcept>
#define IM_ASSERT(expression) \
    ((expression) ? (void)0 : throw std::logic_error("Dear ImGui assertion failed: " #expression))
// The library tells a hook of the tests where each item was drawn (the tests'
// headless platform defines the hooks), so a test can click what a player
// would click.
#define IMGUI_ENABLE_TEST_ENGINE
#endif

// The editor works on the 1.86 interface as it is, without the functions the
// library marks obsolete.
#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
