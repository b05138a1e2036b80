// The Windows x64 calling convention, spelled once. Game functions, the script
// extender's interface functions and every hook the game calls use it; on
// Windows it is the default, on the native build it has to be asked for.
#pragma once

#if defined(_WIN64)
#define GAME_CALL
#else
#define GAME_CALL __attribute__((ms_abi))
#endif
