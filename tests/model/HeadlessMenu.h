// The editor's menu with no window and no renderer: a platform that answers
// the menu's questions from a state the test (or the benchmark) sets, feeds
// the library the mouse and keys a player would press, and records where the
// library placed every item, so that a test clicks what a player would click.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/Menu.h"

namespace Model
{
    struct HeadlessMenuState
    {
        // Windows are plain addresses.
        void* gameWindow = nullptr;
        void* foreground = nullptr;
        std::map<void*, bool> visible;
        std::set<int> held;            // virtual keys held (KeyHeld)
        std::string windowsFolder;     // "" : not available
        // What the menu did.
        int cursorCount = 0;
        std::vector<bool> blocks;      // SetInputBlocked calls
        std::vector<void*> focused;    // SetForegroundWindow calls
        int backendInits = 0, backendShutdowns = 0, rendererRebuilds = 0, frames = 0, clears = 0, presents = 0;
        bool failInit = false;
        int maxTextureSize = 16384;    // the device's limit (feature level 11.0)
        // The library's input for the next frame.
        float mouseX = -1.0f, mouseY = -1.0f;
        bool mouseDown = false;
        bool rightDown = false;        // the right button
        bool ctrl = false;
        std::set<int> keysDown;        // virtual keys the library sees down (io.KeysDown)
        std::string typed;             // characters for the next frame only
        // Runs inside the back end's message handler, as the window's own
        // calls there send it messages (ReleaseCapture, TrackMouseEvent).
        std::function<void(unsigned message)> duringMessage;
    };

    class HeadlessMenuPlatform final : public Menu::MenuPlatform
    {
    public:
        explicit HeadlessMenuPlatform(HeadlessMenuState& state) : m_State(state) {}

        void* ForegroundWindow() override { return m_State.foreground; }
        void* GameWindow() override { return m_State.gameWindow; }
        bool KeyHeld(int virtualKey) override { return m_State.held.count(virtualKey) != 0; }
        bool WindowVisible(void* window) override { return m_State.visible[window]; }
        void ShowWindow(void* window, bool show) override { m_State.visible[window] = show; }
        void SetForegroundWindow(void* window) override
        {
            m_State.focused.push_back(window);
            m_State.foreground = window;
        }
        void ShowSystemCursor(bool show) override { m_State.cursorCount += show ? 1 : -1; }
        void SetInputBlocked(bool blocked) override { m_State.blocks.push_back(blocked); }
        std::string WindowsFolder() override { return m_State.windowsFolder; }
        bool FileExists(const std::string& path) override;

        int MaxTextureSize() override { return m_State.maxTextureSize; }
        bool InitBackends(void* window) override;
        void ShutdownBackends() override { ++m_State.backendShutdowns; }
        void RebuildRenderer() override { ++m_State.rendererRebuilds; }
        std::intptr_t BackendMessage(void*, unsigned message, std::uintptr_t, std::intptr_t) override
        {
            if (m_State.duringMessage)
                m_State.duringMessage(message);
            return 0;
        }
        void BackendNewFrame() override;
        void RenderDrawData(ImDrawData* data, bool clear, const float clearColor[4], bool present) override;

    private:
        HeadlessMenuState& m_State;
    };

    // Where the last frame drew an item, by its window's name and its label
    // (for a widget with a hidden label, the "##..." id).
    struct DrawnItem
    {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool disabled = false;
        float CentreX() const { return (x0 + x1) * 0.5f; }
        float CentreY() const { return (y0 + y1) * 0.5f; }
    };
    struct Registry
    {
        std::map<unsigned, DrawnItem> boxes;    // this frame's items, by id
        std::map<std::string, DrawnItem> items; // "window/label"
        std::set<std::string> windows;
    };
    Registry& Items();

    const DrawnItem* FindDrawnItem(const std::string& window, const std::string& label);
    // Every label the last frame drew in `window`.
    std::vector<std::string> DrawnLabels(const std::string& window);
    // Windows the last frame drew (by name).
    std::set<std::string> DrawnWindows();

    // The text the last frame drew in the window of that name (a tooltip is
    // "##Tooltip_00"), read back from the glyphs in its draw list: in the
    // order drawn, without the blanks and line breaks between them, the
    // number of lines it took and the faintest glyph's alpha (255: drawn at
    // full strength). Empty when the last frame did not draw the window.
    struct DrawnText
    {
        std::string glyphs;
        int lines = 0;
        unsigned minAlpha = 255;
    };
    DrawnText DrawnGlyphs(const std::string& window);
    // Where the window's content begins on the screen; false when the last
    // frame did not draw it.
    bool WindowContentStart(const std::string& window, float& x, float& y);
}
