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
#include <memory>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "HeadlessMenuScene.h"
#include "editor/Menu.h"

namespace
{
    enum class Case
    {
        Closed,
        OnePanel,
        AllPanels,
    };

    // The menu made and opened as the case asks, its windows settled.
    class Scene : Model::HeadlessMenuScene
    {
    public:
        Scene(Case which, int mode) : HeadlessMenuScene(false)
        {
            MakeMenu(mode);
            // The library's test-engine hooks are compiled into the native
            // library only, for the tests' item registry (what they click);
            // the Windows build ships without them and the benchmark clicks
            // nothing, so they are off here.
            ImGui::GetCurrentContext()->TestEngineHookItems = false;
            if (which != Case::Closed)
            {
                Press({Menu::kKeyLeftShift, static_cast<int>(config.MenuKey)});
                if (which == Case::OnePanel)
                    menu->PanelFlag(Menu::PanelId::FOV) = true;
                else
                    for (const Menu::Panel& panel : Menu::Panels())
                        menu->PanelFlag(panel.id) = true;
            }
            // The windows settle (their first frames size them).
            Frames(10);
        }

        using HeadlessMenuScene::Frame;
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
