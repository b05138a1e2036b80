// The in-game editor: a Dear ImGui menu bar, the ten settings panels and the
// library's tool windows, opened with Left Shift and MenuKey while the game
// window is in front. It edits the settings record in place and saves it
// with Ctrl+S.
//
// What the menu needs of the system (windows, keys, cursor, the input
// capture) and of the library's platform and renderer back ends goes through
// MenuPlatform: on Windows the real one (win/MenuPlatformWin.cpp), in the
// native tests and the benchmark a headless one with no window and no
// renderer, so the same menu code runs in both.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "editor/PanelTable.h"
#include "editor/UISystem.h"

struct ImDrawData;
class ConfigSystem;

namespace Menu
{
    class MenuPlatform
    {
    public:
        virtual ~MenuPlatform() = default;

        // ---- the system ----
        virtual void* ForegroundWindow() = 0;
        // The game's window, as the window system found it.
        virtual void* GameWindow() = 0;
        // The current-state bit of the key's asynchronous state.
        virtual bool KeyHeld(int virtualKey) = 0;
        virtual bool WindowVisible(void* window) = 0;
        virtual void ShowWindow(void* window, bool show) = 0;
        virtual void SetForegroundWindow(void* window) = 0;
        // Raises or lowers the system cursor's display count.
        virtual void ShowSystemCursor(bool show) = 0;
        // The input capture's block (internal mode).
        virtual void SetInputBlocked(bool blocked) = 0;
        // True in the teardown at process exit, after the other threads were
        // ended (one may have died holding the menu's lock or inside the
        // library).
        virtual bool ProcessEnding() { return false; }
        // The Windows folder, without a trailing backslash; empty when unknown.
        virtual std::string WindowsFolder() = 0;
        virtual bool FileExists(const std::string& path) = 0;

        // ---- the library's back ends ----
        virtual bool InitBackends(void* window) = 0;
        virtual void ShutdownBackends() = 0;
        // The platform back end's message handler: nonzero when it took the
        // message.
        virtual std::intptr_t BackendMessage(void* window, unsigned message, std::uintptr_t wParam,
                                             std::intptr_t lParam) = 0;
        // Device objects made when missing, then the renderer's and the
        // platform's new frame.
        virtual void BackendNewFrame() = 0;
        // Binds the render target, clears it when `clear` (overlay mode),
        // draws, and presents the overlay's swap chain when `present`.
        virtual void RenderDrawData(ImDrawData* data, bool clear, const float clearColor[4], bool present) = 0;
    };

    // What the camera controller is asked from the editor's thread: each is
    // a request that runs on the game's main thread at the next camera update.
    struct ControllerRequests
    {
        virtual ~ControllerRequests() = default;
        virtual void ResetState(bool full) = 0;
        virtual void FirstPersonBody() = 0;
        virtual void ThirdPersonArms() = 0;
    };

    // Virtual-key codes the menu polls.
    constexpr int kKeyLeftShift = 0xA0;
    constexpr int kKeyControl = 0x11;
    constexpr int kKeyEscape = 0x1B;
    constexpr int kKeyS = 0x53;

    class UIMenu final : public Systems::UISystem
    {
    public:
        // Logs "UIMenu Loading...".
        UIMenu(void* window, std::unique_ptr<MenuPlatform> platform, ConfigSystem& config,
               ControllerRequests& controller);
        ~UIMenu() override;

        bool Load() override;
        std::intptr_t HandleMessage(void* window, unsigned message, std::uintptr_t wParam,
                                    std::intptr_t lParam) override;
        void NewFrame() override;
        void Update() override;
        void Render() override;

        // ---- read by the tests and the benchmark ----
        bool IsOpen() const { return m_IsOpen.load(); }
        bool ShowSaved() const { return m_ShowSaved; }
        bool SaveFailed() const { return m_SaveFailed; }
        bool TitleMarked() const { return m_TitleMarked; }
        bool& PanelFlag(PanelId panel) { return m_ShowPanel[static_cast<std::size_t>(panel)]; }
        bool ToolWindowsShown() const;
        const std::string& ImGuiFile() const { return m_ImGuiFile; }
        std::uint32_t MenuKey() const { return m_MenuKey; }
        int Saves() const { return m_Saves; }
        void SetShowTool(int index, bool show);

    private:
        void Open();
        void Close();
        void Draw();
        void DrawMenuBar();
        void DrawSavedWindow();
        void DrawFileChangedWindow();
        void Save();
        void Reload();
        void Unload();
        void ApplyTheme();
        void LoadFont();

        std::atomic<bool> m_IsOpen{false};
        float m_ClearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        void* m_Window;
        ConfigSystem* m_pConfig;
        std::unique_ptr<MenuPlatform> m_pPlatform;
        ControllerRequests* m_pCamera;
        bool m_IsLoaded = false;
        void* m_GameWindow = nullptr;
        std::string m_ImGuiFile;
        std::uint32_t m_MenuKey = 0;
        std::string m_Title;

        bool m_ShowPanel[kPanelCount] = {};
        bool m_ShowSaved = false;
        bool m_SaveFailed = false;
        bool m_ShowStyleEditor = false;
        bool m_ShowStackTool = false;
        bool m_ShowMetrics = false;
        bool m_ShowAbout = false;
        bool m_ShowDemo = false;

        float m_TitleWidth = -1.0f; // measured on the first draw, and when the mark changes
        bool m_TitleMarked = false; // " *": the camera settings differ from the file's
        int m_Saves = 0;
        // What a menu bar item asks for, run after the bar is drawn.
        enum class Pending
        {
            None,
            Close,
        };
        Pending m_Pending = Pending::None;

        // The user-interface state's one lock (see UISystem.h): HandleMessage
        // against the frame operations. Never held while a window is shown,
        // focused or hidden.
        std::mutex m_StateLock;
    };

    // The camera controller's requests (they run on the game's main thread).
    ControllerRequests& CameraController();

    // The menu for a window (the overlay window, or the game's output
    // window): the system's own (win/), or what a test put in its place.
    using MenuFactory = std::shared_ptr<Systems::UISystem> (*)(void* window);
    void SetMenuFactory(MenuFactory factory); // nullptr: the system's own again
    std::shared_ptr<Systems::UISystem> CreateMenu(void* window);
    std::shared_ptr<Systems::UISystem> CreateSystemMenu(void* window);
}
