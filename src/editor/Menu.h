// The in-game editor: a Dear ImGui menu bar, the ten settings panels and the
// library's tool windows, opened with Left Shift and MenuKey while the game
// window is in front. It edits the settings record in place and saves it
// with Ctrl+S.
//
// What the menu needs of the system and of the camera controller goes
// through the seams of MenuSeams.h; its look is MenuStyle.h's.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "editor/FileWork.h"
#include "editor/MenuSeams.h"
#include "editor/PanelTable.h"
#include "editor/PresetsMenu.h"
#include "editor/UISystem.h"

class ConfigSystem;

namespace Menu
{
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
        void RebuildDeviceObjects() override;

        // ---- read by the tests and the benchmark ----
        bool IsOpen() const { return m_IsOpen.load(); }
        bool ShowSaved() const { return m_ShowSaved; }
        bool SaveFailed() const { return m_SaveFailed; }
        // A save or a reading of the file under way on the file work's thread
        // (the saved window says "Saving..." for a save meanwhile).
        bool Saving() const { return m_Saving; }
        bool FileWorkBusy() const { return m_FileWork.Busy(); }
        const PresetsMenu& Presets() const { return m_Presets; }
        bool TitleMarked() const { return m_TitleMarked; }
        bool& PanelFlag(PanelId panel) { return m_ShowPanel[static_cast<std::size_t>(panel)]; }
        bool ToolWindowsShown() const;
        const std::string& ImGuiFile() const { return m_ImGuiFile; }
        std::uint32_t MenuKey() const { return m_MenuKey; }
        int Saves() const { return m_Saves; }
        // The tool window at `index` of kToolWindows (none outside it).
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
        void ApplyTheme(); // MenuStyle over the dark style
        bool LoadFont();   // BuildMenuFont: the atlas built and held to the device's limit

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
        // The five tool windows' flags, in the order SetShowTool counts them.
        static constexpr int kToolWindowCount = 5;
        static bool UIMenu::* const kToolWindows[kToolWindowCount];

        float m_TitleWidth = -1.0f; // measured on the first draw, and when the mark changes
        bool m_TitleMarked = false; // " *": the camera settings differ from the file's
        // The settings-written note when the record was last compared.
        std::uint32_t m_SeenWrites = 0;
        bool m_WritesSeen = false;
        int m_Saves = 0;
        // What a menu bar item asks for, run after the bar is drawn.
        enum class Pending
        {
            None,
            Close,
        };
        Pending m_Pending = Pending::None;

        // Save and Reload from File run there; the frame takes the outcome.
        void TakeFileWorkResult();
        FileWork m_FileWork;
        bool m_Saving = false;
        // File > Presets, with its file work on m_FileWork.
        PresetsMenu m_Presets{*m_pConfig, m_FileWork};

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
