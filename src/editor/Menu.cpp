#include "editor/Menu.h"

#include <atomic>

#include <imgui.h>

#include "base/Log.h"
#include "base/Version.h"
#include "config/ConfigSystem.h"
#include "camera/Controller.h"
#include "editor/MenuStyle.h"
#include "editor/Panels.h"

namespace Menu
{
    namespace
    {
        // The window messages the menu may consume.
        constexpr unsigned kKeyDown = 0x0100, kKeyUp = 0x0101, kChar = 0x0102, kSysKeyDown = 0x0104,
                           kSysKeyUp = 0x0105;
        constexpr unsigned kMouseMove = 0x0200, kLeftDown = 0x0201, kLeftUp = 0x0202, kRightDown = 0x0204,
                           kRightUp = 0x0205, kMiddleDown = 0x0207, kMiddleUp = 0x0208, kWheel = 0x020A;

        bool IsKeyboardMessage(unsigned m)
        {
            return m == kKeyDown || m == kKeyUp || m == kChar || m == kSysKeyDown || m == kSysKeyUp;
        }
        bool IsMouseMessage(unsigned m)
        {
            return m == kMouseMove || m == kLeftDown || m == kLeftUp || m == kRightDown || m == kRightUp ||
                   m == kMiddleDown || m == kMiddleUp || m == kWheel;
        }

        // Reads the plain MenuMode field with an atomic load and no lock; relaxed order covers
        // this value alone. In this file 1 is the overlay, which Render clears and presents and
        // Close hides, and 2 shows the system cursor and blocks input while open.
        std::int32_t Mode(const ConfigSystem& config)
        {
            return std::atomic_ref<const std::int32_t>(config.MenuMode).load(std::memory_order_relaxed);
        }

        // Works on the current window, so call it between Begin and End. In a window 300 wide, a
        // text 120 wide starts at (300 - 120) * 0.5 = 90.
        void TextCentred(const char* text)
        {
            ImGui::SetCursorPosX((ImGui::GetWindowWidth() - ImGui::CalcTextSize(text).x) * 0.5f);
            ImGui::TextUnformatted(text);
        }
    }

    // The platform is owned; the configuration and the controller are plain pointers that must
    // outlive the menu's use of them. The ImGui context does not exist before Load.
    UIMenu::UIMenu(void* window, std::unique_ptr<MenuPlatform> platform, ConfigSystem& config,
                   ControllerRequests& controller)
        : m_Window(window), m_pConfig(&config), m_pPlatform(std::move(platform)), m_pCamera(&controller)
    {
        m_Title = std::string(Plugin::kDisplayName) + " Editor";
        LogLine(" UIMenu Loading...");
    }

    UIMenu::~UIMenu()
    {
        // Runs while the members still live: destroying the context can write the layout file
        // through m_ImGuiFile, and the back ends are shut down through m_pPlatform.
        Unload();
    }

    bool UIMenu::Load()
    {
        std::lock_guard<std::mutex> guard(m_StateLock);
        if (m_IsLoaded)
            return false;
        m_IsLoaded = true;

        ImGui::SetCurrentContext(ImGui::CreateContext());
        ImGuiIO& io = ImGui::GetIO();
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableSetMousePos;

        m_ImGuiFile = m_pConfig->m_ConfigPath + "editorconfig.ini";
        io.IniFilename = m_ImGuiFile.c_str();
        LogLine("   m_ImGuiFile:\t\t\t%s", m_ImGuiFile.c_str());

        if (!LoadFont())
            return false;
        ImGui::StyleColorsDark();

        m_GameWindow = m_pPlatform->GameWindow();
        m_MenuKey = static_cast<std::uint32_t>(m_pConfig->MenuKey);
        LogLine("   m_MenuKey:\t\t\t0x%llX", static_cast<unsigned long long>(m_MenuKey));

        if (!m_pPlatform->InitBackends(m_Window))
            return false;
        ApplyTheme();
        // Only now: every part the menu needs has loaded.
        LogLine(" UIMenu Loaded.");
        return true;
    }

    bool UIMenu::LoadFont()
    {
        return BuildMenuFont(*m_pConfig, *m_pPlatform, m_pPlatform->MaxTextureSize());
    }

    void UIMenu::ApplyTheme()
    {
        MenuStyle().Apply(ImGui::GetStyle());
    }

    std::intptr_t UIMenu::HandleMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        // Closed, the menu takes nothing and the library sees nothing: the
        // game's window gets every message as if there were no editor.
        if (!m_IsOpen)
            return 0;
        // The back end's own calls send messages to the window and wait for
        // them on this thread (ReleaseCapture its capture change, Wine's
        // TrackMouseEvent a hit test): such a message comes back in here
        // while this thread holds the lock, and goes on under that hold.
        thread_local const UIMenu* t_Handling = nullptr;
        const UIMenu* const outer = t_Handling;
        std::unique_lock<std::mutex> guard(m_StateLock, std::defer_lock);
        if (outer != this)
            guard.lock();
        struct Handling
        {
            const UIMenu* outer;
            ~Handling() { t_Handling = outer; }
        } handling{outer};
        t_Handling = this;
        if (!m_IsLoaded || !m_IsOpen)
            return 0;
        if (m_pPlatform->BackendMessage(window, message, wParam, lParam) != 0)
            return 1;
        const ImGuiIO& io = ImGui::GetIO();
        if (IsKeyboardMessage(message))
            return io.WantCaptureKeyboard ? 1 : 0;
        if (IsMouseMessage(message))
            return io.WantCaptureMouse ? 1 : 0;
        return 0;
    }

    void UIMenu::NewFrame()
    {
        std::lock_guard<std::mutex> guard(m_StateLock);
        if (!m_IsLoaded)
            return;
        m_pPlatform->BackendNewFrame();
        ImGui::NewFrame();
    }

    void UIMenu::Update()
    {
        if (!m_IsLoaded)
            return;
        TakeFileWorkResult();
        MenuPlatform& platform = *m_pPlatform;
        // Whether the editor holds changes the file does not: the watcher of
        // the settings file then never applies an outside change unasked.
        // Closed, the record is compared only when something wrote it.
        const std::uint32_t writes = m_pConfig->CameraSettingsWrites();
        if (m_IsOpen || !m_WritesSeen || writes != m_SeenWrites)
        {
            m_SeenWrites = writes;
            m_WritesSeen = true;
            const bool marked = m_pConfig->CameraSettingsChanged();
            m_pConfig->m_UnsavedEdits = marked;
            if (marked != m_TitleMarked)
            {
                m_TitleMarked = marked;
                m_TitleWidth = -1.0f;
            }
        }
        void* foreground = platform.ForegroundWindow();
        if (foreground && foreground != m_Window && m_IsOpen)
            Close();
        if (foreground == m_GameWindow && !m_IsOpen && platform.KeyHeld(static_cast<int>(m_MenuKey)) &&
            platform.KeyHeld(kKeyLeftShift))
            Open();
        if (foreground == m_Window)
        {
            if (m_IsOpen && platform.KeyHeld(kKeyEscape))
                Close();
            if (m_IsOpen && !m_ShowSaved && platform.KeyHeld(kKeyS) && platform.KeyHeld(kKeyControl))
                Save();
        }
        if (m_IsOpen && platform.WindowVisible(m_Window))
        {
            {
                std::lock_guard<std::mutex> guard(m_StateLock);
                Draw();
            }
            // A menu item's request that moves windows runs outside the lock.
            const Pending pending = m_Pending;
            m_Pending = Pending::None;
            if (pending == Pending::Close)
                Close();
        }
    }

    // Ends the ImGui frame also when Update drew nothing; the overlay is then cleared and
    // presented empty.
    void UIMenu::Render()
    {
        std::lock_guard<std::mutex> guard(m_StateLock);
        if (!m_IsLoaded)
            return;
        ImGui::Render();
        const bool overlay = Mode(*m_pConfig) == 1;
        m_pPlatform->RenderDrawData(ImGui::GetDrawData(), overlay, m_ClearColor, overlay);
    }

    void UIMenu::RebuildDeviceObjects()
    {
        std::lock_guard<std::mutex> guard(m_StateLock);
        if (m_IsLoaded)
            m_pPlatform->RebuildRenderer();
    }

    void UIMenu::Open()
    {
        m_IsOpen = true;
        // In internal mode the menu draws on the game's window, which is in
        // front already (the editor opens only then), from the render thread
        // under the frame lock: showing or focusing it there would wait for
        // the window's thread.
        if (Mode(*m_pConfig) != 2)
        {
            m_pPlatform->ShowWindow(m_Window, true);
            m_pPlatform->SetForegroundWindow(m_Window);
        }
        {
            std::lock_guard<std::mutex> guard(m_StateLock);
            ImGui::GetIO().MouseDrawCursor = true;
        }
        if (Mode(*m_pConfig) == 2)
        {
            m_pPlatform->ShowSystemCursor(true);
            m_pPlatform->SetInputBlocked(true);
        }
    }

    void UIMenu::Close()
    {
        m_IsOpen = false;
        m_ShowSaved = false;
        m_SaveFailed = false;
        for (bool UIMenu::*const shown : kToolWindows)
            this->*shown = false;
        m_Presets.Close();
        const std::int32_t mode = Mode(*m_pConfig);
        // The game goes back to the front unless another application came
        // there (the player switched away): taking it back would undo that.
        void* const front = m_pPlatform->ForegroundWindow();
        const bool ours = !front || front == m_Window || front == m_GameWindow;
        if (mode == 1)
            m_pPlatform->ShowWindow(m_Window, false);
        // (In internal mode the game's window is the menu's and stays in front.)
        if (ours && mode != 2)
            m_pPlatform->SetForegroundWindow(m_GameWindow);
        if (mode == 2)
            m_pPlatform->SetInputBlocked(false);
        m_pPlatform->ShowSystemCursor(false);
        std::lock_guard<std::mutex> guard(m_StateLock);
        ImGui::GetIO().MouseDrawCursor = false;
    }

    void UIMenu::Save()
    {
        // One piece of file work at a time: a save asked for meanwhile is
        // not made (the player asks again once the window says the outcome).
        ConfigSystem* const config = m_pConfig;
        if (!m_FileWork.Start([config] { return config->SaveSettings(); }))
            return;
        m_ShowSaved = true;
        m_Saving = true;
        m_SaveFailed = false;
        ++m_Saves;
    }

    void UIMenu::Reload()
    {
        // Read on the file work's thread (a file that changed since the
        // watcher's last look is left to its next one), applied by the game's
        // main thread at its next camera update; the title's mark goes when
        // the values arrive.
        ConfigSystem* const config = m_pConfig;
        m_FileWork.Start([config] { return config->ReloadFromFile(); });
    }

    void UIMenu::TakeFileWorkResult()
    {
        bool result = false;
        if (!m_FileWork.TakeResult(result) || m_Presets.TakeResult(result))
            return;
        // The save logs its own outcome; the window says which it was.
        if (m_Saving)
            m_SaveFailed = !result;
        m_Saving = false;
    }

    void UIMenu::DrawFileChangedWindow()
    {
        const ImGuiIO& io = ImGui::GetIO();
        // The pivot (0.5, 0.5) puts the window's middle on the display's middle, 960, 540 at 1920
        // by 1080. The position is set only when the window appears, so it can be dragged aside.
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        if (ImGui::Begin("Settings File Changed###FileChanged", nullptr,
                         ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings))
        {
            ImGui::TextUnformatted("The settings file changed on disk, and the editor holds changes not saved.");
            if (ImGui::Button("Reload from File"))
                Reload();
            ImGui::SameLine();
            // Kept: the notice goes until the file changes again.
            if (ImGui::Button("Keep My Changes"))
                m_pConfig->m_FileChangedOutside = false;
        }
        // ImGui wants End after each Begin, even one that returned false for a collapsed or
        // clipped window, so it stands outside the if.
        ImGui::End();
    }

    bool UIMenu::* const UIMenu::kToolWindows[kToolWindowCount] = {
        &UIMenu::m_ShowStyleEditor, &UIMenu::m_ShowStackTool, &UIMenu::m_ShowMetrics, &UIMenu::m_ShowAbout,
        &UIMenu::m_ShowDemo,
    };

    bool UIMenu::ToolWindowsShown() const
    {
        for (bool UIMenu::*const shown : kToolWindows)
            if (this->*shown)
                return true;
        return false;
    }

    void UIMenu::SetShowTool(int index, bool show)
    {
        if (index >= 0 && index < kToolWindowCount)
            this->*kToolWindows[index] = show;
    }

    void UIMenu::Draw()
    {
        DrawMenuBar();
        for (const Panel& panel : Panels())
            DrawPanel(panel, PanelFlag(panel.id), *m_pConfig, *m_pCamera);
        if (m_ShowSaved)
            DrawSavedWindow();
        if (m_pConfig->m_FileChangedOutside)
            DrawFileChangedWindow();
        m_Presets.DrawWindows();
        if (m_ShowStyleEditor)
        {
            if (ImGui::Begin("Style Editor", &m_ShowStyleEditor))
                ImGui::ShowStyleEditor();
            ImGui::End();
        }
        if (m_ShowStackTool)
            ImGui::ShowStackToolWindow(&m_ShowStackTool);
        if (m_ShowMetrics)
            ImGui::ShowMetricsWindow(&m_ShowMetrics);
        if (m_ShowAbout)
            ImGui::ShowAboutWindow(&m_ShowAbout);
        if (m_ShowDemo)
            ImGui::ShowDemoWindow(&m_ShowDemo);
    }

    void UIMenu::DrawMenuBar()
    {
        if (!ImGui::BeginMainMenuBar())
            return;
        if (ImGui::BeginMenu("File"))
        {
            if (ImGui::MenuItem("Save Config", "Ctrl+S") && !m_ShowSaved)
                Save();
            if (ImGui::MenuItem("Reload from File"))
                Reload();
            if (ImGui::BeginMenu("Presets"))
            {
                m_Presets.DrawMenu();
                ImGui::EndMenu();
            }
            ImGui::Separator();
            if (ImGui::MenuItem("Close", "Esc"))
                m_Pending = Pending::Close;
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("View"))
        {
            const auto& panels = Panels();
            for (std::size_t i = 0; i < panels.size(); ++i)
            {
                const Panel& panel = panels[i];
                ImGui::MenuItem(panel.viewLabel, nullptr, &PanelFlag(panel.id), !panel.viewDisabled);
                if (panel.id == PanelId::ModuleData)
                    ImGui::Separator();
            }
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("Tools"))
        {
            if (ImGui::MenuItem("Style Editor"))
                m_ShowStyleEditor = true;
            ImGui::Separator();
            if (ImGui::MenuItem("Stack Tool"))
                m_ShowStackTool = true;
            if (ImGui::MenuItem("Metrics/Debugger"))
                m_ShowMetrics = true;
            ImGui::Separator();
            if (ImGui::MenuItem("ImGui Demo"))
                m_ShowDemo = true;
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("Help"))
        {
            if (ImGui::MenuItem("Reset State"))
                m_pCamera->ResetState(true);
            if (ImGui::MenuItem("About Dear ImGui"))
                m_ShowAbout = true;
            ImGui::EndMenu();
        }

        const std::string title = m_TitleMarked ? m_Title + " *" : m_Title;
        if (m_TitleWidth < 0.0f)
            m_TitleWidth = ImGui::CalcTextSize(title.c_str()).x;
        const float fontSize = std::atomic_ref<const float>(m_pConfig->MenuFontSize).load(std::memory_order_relaxed);
        ImGui::SameLine(ImGui::GetWindowWidth() - m_TitleWidth - (fontSize + 2.0f));
        ImGui::TextUnformatted(title.c_str());
        ImGui::EndMainMenuBar();
    }

    void UIMenu::DrawSavedWindow()
    {
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowSize(ImVec2(300.0f, 150.0f), ImGuiCond_Always);
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                                ImVec2(0.5f, 0.5f));
        // An id of its own, whatever the title shows.
        const std::string title = m_Title + "###SettingsSaved";
        if (ImGui::Begin(title.c_str(), &m_ShowSaved,
                         ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings))
        {
            ImGui::NewLine();
            if (m_Saving)
            {
                TextCentred("Saving...");
            }
            else if (m_SaveFailed)
            {
                TextCentred("Settings Not Saved!");
                TextCentred("See LorvaneAE.log for why.");
            }
            else
            {
                TextCentred("Settings Saved!");
            }
            ImGui::NewLine();
            ImGui::SetCursorPosX((ImGui::GetWindowWidth() - 90.0f) * 0.5f);
            if (ImGui::Button("OK", ImVec2(90.0f, 30.0f)))
                m_ShowSaved = false;
        }
        ImGui::End();
    }

    void UIMenu::Unload()
    {
        if (m_IsLoaded && m_pPlatform->ProcessEnding())
        {
            // The render thread may have been ended inside a frame: no lock
            // is taken and the library's state is left to the process's end
            // (its layout file was saved while the game ran).
            m_IsLoaded = false;
            m_FileWork.Abandon();
            LogLine("   UIMenu Unloaded.");
            return;
        }
        std::lock_guard<std::mutex> guard(m_StateLock);
        if (!m_IsLoaded)
            return;
        m_IsLoaded = false;
        m_pPlatform->ShutdownBackends();
        ImGui::DestroyContext();
        LogLine("   UIMenu Unloaded.");
    }

    namespace
    {
        class CameraRequests final : public ControllerRequests
        {
        public:
            void ResetState(bool full) override { LorvaneSE::Get().RequestResetState(full); }
            void FirstPersonBody() override { LorvaneSE::Get().RequestFirstPersonBody(); }
            void ThirdPersonArms() override { LorvaneSE::Get().RequestThirdPersonArms(); }
        };

        std::atomic<MenuFactory> g_Factory{nullptr};
    }

    ControllerRequests& CameraController()
    {
        static CameraRequests requests;
        return requests;
    }

    void SetMenuFactory(MenuFactory factory)
    {
        g_Factory = factory;
    }

    std::shared_ptr<Systems::UISystem> CreateMenu(void* window)
    {
        // Loaded once into a local, so a SetMenuFactory(nullptr) on another thread cannot empty it
        // between the test and the call.
        if (const MenuFactory factory = g_Factory.load())
            return factory(window);
        return CreateSystemMenu(window);
    }
}
