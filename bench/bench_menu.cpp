// The editor menu's cost per game present: the menu's three frame operations
// (NewFrame, Update, Render) with the library's core and the headless
// platform (no window, no renderer), with the editor closed, open with one
// panel and open with all ten.
//
//     bench_menu                                  Google Benchmark timings
//     bench_menu --frames=N --case=closed|one|all [--mode=1|2]
//                                                 N measured presents, for callgrind
//                                                 (bench/count-menu-instructions)
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "HeadlessMenu.h"
#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "editor/Menu.h"

namespace
{
    enum class Case
    {
        Closed,
        OnePanel,
        AllPanels,
    };

    // The menu takes its controller requests by reference, so the scene must supply an object;
    // empty bodies keep controller work out of the measured cost.
    struct NoRequests final : Menu::ControllerRequests
    {
        void ResetState(bool) override {}
        void FirstPersonBody() override {}
        void ThirdPersonArms() override {}
    };

    // Owns everything the menu is built on. Members are destroyed in reverse order, so m_Menu,
    // declared last, goes before the settings, requests and platform state it was given.
    class Scene
    {
    public:
        Scene(Case which, int mode)
        {
            m_Config.m_ConfigPath = m_Folder.Path();
            // The menu works on a copy in a temporary folder, so a write to this path can't alter
            // the shipped file.
            m_Config.m_ConfigFile = m_Folder.Path() + "LorvaneAE.ini";
            std::filesystem::copy_file(TestSupport::SourceDir() + "/dist/LorvaneAE.ini", m_Config.m_ConfigFile);
            Log::SetPrintLevel(-1);
            m_Config.ReadSettings();
            // Set after ReadSettings, so the requested mode wins over one read from the file.
            m_Config.MenuMode = mode;
            m_State.gameWindow = &m_Game;
            m_State.foreground = &m_Game;
            m_State.visible[&m_Game] = true;
            m_State.visible[&m_Overlay] = false;
            // Only mode 1 gets the overlay window; any other number gets the game's, though
            // MenuMode keeps the number as passed.
            void* window = mode == 1 ? static_cast<void*>(&m_Overlay) : static_cast<void*>(&m_Game);
            m_Menu = std::make_unique<Menu::UIMenu>(window, std::make_unique<Model::HeadlessMenuPlatform>(m_State),
                                                    m_Config, m_Requests);
            m_Menu->Load();
            if (which != Case::Closed)
            {
                // One frame with Shift and the menu key held opens the editor. The keys are
                // released straight after, so the settling and measured frames don't see them as
                // still down.
                m_State.held = {Menu::kKeyLeftShift, static_cast<int>(m_Config.MenuKey)};
                Frame();
                m_State.held.clear();
                if (which == Case::OnePanel)
                    m_Menu->PanelFlag(Menu::PanelId::FOV) = true;
                else
                    for (const Menu::Panel& panel : Menu::Panels())
                        m_Menu->PanelFlag(panel.id) = true;
            }
            // The windows settle (their first frames size them).
            for (int i = 0; i < 10; ++i)
                Frame();
        }

        void Frame()
        {
            m_Menu->NewFrame();
            m_Menu->Update();
            m_Menu->Render();
        }

    private:
        TestSupport::TempFolder m_Folder;
        ConfigSystem m_Config;
        NoRequests m_Requests;
        Model::HeadlessMenuState m_State;
        // Only the addresses matter: they stand in for window handles and serve as keys in
        // m_State.visible.
        int m_Game = 0, m_Overlay = 0;
        std::unique_ptr<Menu::UIMenu> m_Menu;
    };

    // The scene is built before the loop, so loading, opening and settling aren't timed.
    void MenuPresent(benchmark::State& state, Case which, int mode)
    {
        Scene scene(which, mode);
        for (auto _ : state)
            scene.Frame();
    }
    BENCHMARK_CAPTURE(MenuPresent, closed_internal, Case::Closed, 2);
    BENCHMARK_CAPTURE(MenuPresent, closed_overlay, Case::Closed, 1);
    BENCHMARK_CAPTURE(MenuPresent, one_panel, Case::OnePanel, 2);
    BENCHMARK_CAPTURE(MenuPresent, all_panels, Case::AllPanels, 2);
}

int main(int argc, char** argv)
{
    long frames = 0;
    Case which = Case::Closed;
    int mode = 2;
    // Arguments that match nothing are skipped, and a repeated option's last value wins.
    // "--frames=" is 9 characters, so "--frames=200" parses "200"; text that isn't a number gives
    // 0.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--frames=", 9) == 0)
            frames = std::strtol(argv[i] + 9, nullptr, 10);
        else if (std::strcmp(argv[i], "--case=one") == 0)
            which = Case::OnePanel;
        else if (std::strcmp(argv[i], "--case=all") == 0)
            which = Case::AllPanels;
        else if (std::strcmp(argv[i], "--case=closed") == 0)
            which = Case::Closed;
        else if (std::strncmp(argv[i], "--mode=", 7) == 0)
            mode = std::atoi(argv[i] + 7);
    }
    // Zero or negative counts fall through to Google Benchmark.
    if (frames > 0)
    {
        Scene scene(which, mode);
        // The macro flips collection, so callgrind must start with it off (--collect-atstart=no);
        // otherwise this call would stop counting for the measured frames.
        CALLGRIND_TOGGLE_COLLECT;
        for (long i = 0; i < frames; ++i)
            scene.Frame();
        CALLGRIND_TOGGLE_COLLECT;
        std::printf("%ld presents measured\n", frames);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
