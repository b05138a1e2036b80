/*
 * Feeds Dear ImGui a test's input without a window or renderer, and answers questions about what
 * it drew. InitBackends prepares the library, then BackendNewFrame copies HeadlessMenuState into
 * ImGuiIO and empties the Items() registry, which the library's test-engine hooks refill while the
 * frame is built. The queries on that registry therefore describe the latest frame. DrawnGlyphs
 * and WindowContentStart read the library's own window objects instead, so they need a live ImGui
 * context.
 */
#include "HeadlessMenu.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include <imgui.h>
#include <imgui_internal.h>

namespace
{
    using Model::Items;
    using Model::Registry;
}

namespace Model
{
    bool HeadlessMenuPlatform::FileExists(const std::string& path)
    {
        std::string local = path;
        std::replace(local.begin(), local.end(), '\\', '/');
        // With an error code the query below answers false for a path it cannot examine, instead
        // of throwing.
        std::error_code error;
        return std::filesystem::is_regular_file(local, error);
    }

    bool HeadlessMenuPlatform::InitBackends(void*)
    {
        ++m_State.backendInits;
        if (m_State.failInit)
            return false;
        ImGuiIO& io = ImGui::GetIO();
        io.BackendPlatformName = "headless";
        io.DisplaySize = ImVec2(1920.0f, 1080.0f);
        // The key map the Win32 back end sets, by virtual-key code.
        const int keys[][2] = {
            {ImGuiKey_Tab, 0x09},      {ImGuiKey_LeftArrow, 0x25},   {ImGuiKey_RightArrow, 0x27},
            {ImGuiKey_UpArrow, 0x26},  {ImGuiKey_DownArrow, 0x28},   {ImGuiKey_PageUp, 0x21},
            {ImGuiKey_PageDown, 0x22}, {ImGuiKey_Home, 0x24},        {ImGuiKey_End, 0x23},
            {ImGuiKey_Insert, 0x2D},   {ImGuiKey_Delete, 0x2E},      {ImGuiKey_Backspace, 0x08},
            {ImGuiKey_Space, 0x20},    {ImGuiKey_Enter, 0x0D},       {ImGuiKey_Escape, 0x1B},
            {ImGuiKey_KeyPadEnter, 0x10D}, {ImGuiKey_A, 'A'}, {ImGuiKey_C, 'C'}, {ImGuiKey_V, 'V'},
            {ImGuiKey_X, 'X'},         {ImGuiKey_Y, 'Y'},            {ImGuiKey_Z, 'Z'}};
        // KeyMap turns a library key into an index of io.KeysDown, so a test's keysDown holds
        // virtual-key codes: 0x0D in the set reads as ImGuiKey_Enter.
        for (const auto& k : keys)
            io.KeyMap[k[0]] = k[1];
        // The library calls its item hooks only while this flag is set; without it the registry
        // would stay empty.
        ImGui::GetCurrentContext()->TestEngineHookItems = true;
        return true;
    }

    void HeadlessMenuPlatform::BackendNewFrame()
    {
        ImGuiIO& io = ImGui::GetIO();
        // A frame needs a built font atlas. Fetching the pixels builds it, and the nonzero id
        // keeps this block from running again on the next frame.
        if (!io.Fonts->IsBuilt() || !io.Fonts->TexID)
        {
            unsigned char* pixels = nullptr;
            int width = 0, height = 0;
            io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
            io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
        }
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(m_State.mouseX, m_State.mouseY);
        io.MouseDown[0] = m_State.mouseDown;
        io.MouseDown[1] = m_State.rightDown;
        io.KeyCtrl = m_State.ctrl;
        for (bool& down : io.KeysDown)
            down = false;
        for (int key : m_State.keysDown)
            io.KeysDown[key] = true;
        if (!m_State.typed.empty())
            io.AddInputCharactersUTF8(m_State.typed.c_str());
        // Typed text goes in once; if it stayed, the next frame would type it again.
        m_State.typed.clear();

        Registry& r = Items();
        r.boxes.clear();
        r.items.clear();
        r.windows.clear();
        ++m_State.frames;
    }

    void HeadlessMenuPlatform::RenderDrawData(ImDrawData* data, bool clear, const float*, bool present)
    {
        (void)data;
        m_State.clears += clear;
        m_State.presents += present;
    }

    const DrawnItem* FindDrawnItem(const std::string& window, const std::string& label)
    {
        const auto& items = Items().items;
        // The pointer returned leads into the registry, so it is valid only until the next
        // BackendNewFrame clears the map.
        const auto it = items.find(window + "/" + label);
        return it == items.end() ? nullptr : &it->second;
    }

    std::vector<std::string> DrawnLabels(const std::string& window)
    {
        std::vector<std::string> labels;
        const std::string prefix = window + "/";
        for (const auto& [name, item] : Items().items)
            if (name.rfind(prefix, 0) == 0)
                labels.push_back(name.substr(prefix.size()));
        return labels;
    }

    std::set<std::string> DrawnWindows()
    {
        // A copy, so a caller can draw further frames while it walks the names.
        return Items().windows;
    }
}

namespace Model
{
    DrawnText DrawnGlyphs(const std::string& name)
    {
        DrawnText drawn;
        ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
        // A window object outlives the frames that show it; Active tells whether the latest frame
        // submitted it.
        if (!window || !window->Active)
            return drawn;
        // Each glyph is a quad of four vertices whose corners carry the
        // glyph's corners in the font atlas.
        std::map<std::pair<float, float>, const ImFontGlyph*> glyphs;
        for (const ImFont* font : ImGui::GetIO().Fonts->Fonts)
            for (const ImFontGlyph& glyph : font->Glyphs)
                if (glyph.Visible)
                    glyphs[{glyph.U0, glyph.V0}] = &glyph;
        const ImVector<ImDrawVert>& v = window->DrawList->VtxBuffer;
        float lastY = -1.0e9f;
        for (int i = 0; i + 3 < v.Size; ++i)
        {
            const auto found = glyphs.find({v[i].uv.x, v[i].uv.y});
            if (found == glyphs.end())
                continue;
            const ImFontGlyph& g = *found->second;
            // Another shape may share the first corner, so the next two vertices must match the
            // glyph's top right and bottom right corners as well.
            if (v[i + 1].uv.x != g.U1 || v[i + 1].uv.y != g.V0 || v[i + 2].uv.x != g.U1 || v[i + 2].uv.y != g.V1)
                continue;
            drawn.glyphs += static_cast<char>(g.Codepoint);
            if (v[i].pos.y > lastY + 1.0f)
                ++drawn.lines;
            lastY = v[i].pos.y;
            drawn.minAlpha = std::min(drawn.minAlpha, (v[i].col >> IM_COL32_A_SHIFT) & 0xFFu);
            // Three here and one from the loop header step over the whole quad.
            i += 3;
        }
        return drawn;
    }

    bool WindowContentStart(const std::string& name, float& x, float& y)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
        if (!window || !window->Active)
            return false;
        x = window->DC.CursorStartPos.x;
        y = window->DC.CursorStartPos.y;
        return true;
    }
}
