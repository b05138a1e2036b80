// The library's test-engine hooks, compiled into the native build of Dear
// ImGui itself (the library calls them, so they must come with it): every
// item's box, then the label of labelled ones, kept for the last frame.
#include "HeadlessMenu.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace Model
{
    Registry& Items()
    {
        static Registry registry;
        return registry;
    }
}

using Model::Items;

// The library's hooks for a test engine: every item's box, then the label of
// labelled ones.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext*, const ImRect& bb, ImGuiID id)
{
    Items().boxes[id] = Model::DrawnItem{bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y, false};
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags)
{
    if (!label || !ctx->CurrentWindow)
        return;
    Model::Registry& r = Items();
    const auto box = r.boxes.find(id);
    if (box == r.boxes.end())
        return;
    Model::DrawnItem item = box->second;
    item.disabled = (ctx->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    std::string window = ctx->CurrentWindow->Name;
    // A window's own name may carry an id part ("Title###Id"); a menu's
    // popup is named after the menu.
    r.items[window + "/" + label] = item;
    r.windows.insert(window);
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}
const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }

