#include "GameWindowState.h"

namespace StandIn
{
    namespace
    {
        HMODULE ModuleOf(const void* address)
        {
            HMODULE module = nullptr;
            if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                      static_cast<const char*>(address), &module))
                return nullptr;
            return module;
        }

        std::string ModuleFileName(HMODULE module)
        {
            char path[MAX_PATH] = {};
            const DWORD n = ::GetModuleFileNameA(module, path, MAX_PATH);
            const std::string full(path, n);
            return full.substr(full.find_last_of("\\/") + 1);
        }
    }

    std::string DetourOf(const void* entry)
    {
        const HMODULE own = ModuleOf(entry);
        const auto* at = static_cast<const std::uint8_t*>(entry);
        for (int hop = 0; hop < 4; ++hop)
        {
            const std::uint8_t* next = nullptr;
            if (at[0] == 0xE9)
            {
                std::int32_t rel;
                std::memcpy(&rel, at + 1, 4);
                next = at + 5 + rel;
            }
            else if (at[0] == 0xEB)
                next = at + 2 + static_cast<std::int8_t>(at[1]);
            else if (at[0] == 0xFF && at[1] == 0x25)
            {
                std::int32_t disp;
                std::memcpy(&disp, at + 2, 4);
                std::memcpy(&next, at + 6 + disp, sizeof next);
            }
            else
                break;
            at = next;
            const HMODULE module = ModuleOf(at);
            if (module && module != own)
                return ModuleFileName(module);
        }
        return at != entry && !ModuleOf(at) ? "(no module)" : "";
    }

    std::string Detours::Observe(const void* entry)
    {
        std::string into = DetourOf(entry);
        if (!into.empty())
        {
            ++calls;
            module = into;
        }
        return into;
    }
}
