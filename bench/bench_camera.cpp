// One first-person frame of the camera, driven through the real hooks on the
// model host with the shipped settings: the main-update hook (Refresh), the
// camera-update hook (UpdateCamera) and the node-update hook. Two skeletons of
// about 150 nodes: the human one, whose head name is the first of the head
// table, and one with no head name at all (the worst case of the head
// search). The shipped settings have head bob on (idle); the "no_head_bob"
// variants switch it off, which spares the head lookup of the placement.
//
// Time per frame (Google Benchmark):
//     build/<dir>/bench_camera
//
// Instructions per frame (callgrind; collection is switched on only around
// the measured frames, after warm-up frames):
//     bench/count-instructions build/<dir>
// runs the four cases below under callgrind and splits each frame's count
// into the model's game functions (its world update of the skeleton is most
// of them) and the camera's own code. One case by hand:
//     valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=cg.out \
//         build/<dir>/bench_camera --frames=1000 --tree=headless [--no-head-bob]
// The program also counts heap allocations made during the measured frames
// and exits non-zero when there was any.
#include "ModelHost.h"
#include "TestSupport.h"

#include "base/Log.h"
#include "camera/Controller.h"
#include "config/ConfigSystem.h"
#include "wiring/Hooks.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// ---- heap allocations, counted while a frame runs ----------------------------------

namespace
{
    std::atomic<bool> g_Counting{false};
    std::atomic<long> g_Allocations{0};

    void* CountedAllocation(std::size_t size)
    {
        if (g_Counting.load(std::memory_order_relaxed))
            g_Allocations.fetch_add(1, std::memory_order_relaxed);
        if (void* p = std::malloc(size ? size : 1))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new(std::size_t size) { return CountedAllocation(size); }
void* operator new[](std::size_t size) { return CountedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace
{
    // The shipped settings file, read the way the plug-in reads it.
    void LoadShippedSettings(ConfigSystem& config)
    {
        Log::SetPrintLevel(-1);
        config.m_ConfigFile = TestSupport::SourceDir() + "/dist/LorvaneAE.ini";
        config.ReadSettings();
    }

    enum class Tree
    {
        Human,     // "NPC Head [Head]", the first head name
        Headless,  // no head name: every head lookup walks the whole tree
    };

    // The model host in first person, standing, weapon sheathed, with the
    // controller published as the hook installation leaves it.
    class Scene
    {
    public:
        Scene(Tree tree, bool headBob) : m_Headless(LorvaneModel::BuildHeadless())
        {
            LoadShippedSettings(m_Config);
            if (!headBob)
                for (bool* key : {&m_Config.bEnableHeadBobPositionIdle, &m_Config.bEnableHeadBobPositionWalk,
                                  &m_Config.bEnableHeadBobPositionRun, &m_Config.bEnableHeadBobPositionSprint,
                                  &m_Config.bEnableHeadBobPositionCombat, &m_Config.bEnableHeadBobPositionSneak,
                                  &m_Config.bEnableHeadBobPositionSneakRoll})
                    *key = false;
            m_Controller.SetConfig(&m_Config);
            m_Controller.SetupCameras();
            LorvaneSE::Publish(&m_Controller);
            Hooks::MainUpdateHook::original = &LorvaneModel::Host::MainUpdateTarget;
            if (tree == Tree::Headless)
                m_Host.UseThirdPersonTree(m_Headless);
            for (int i = 0; i < 16; ++i)  // settle the states
                Frame();
        }

        ~Scene()
        {
            LorvaneSE::Publish(nullptr);
            Hooks::MainUpdateHook::original = nullptr;
        }

        void Frame()
        {
            Hooks::MainUpdateHook::thunk(nullptr, nullptr, nullptr, nullptr);
            Hooks::UpdateCameraHook::thunk(m_Host.CurrentState(), m_Stack, nullptr, nullptr);
            Game::NodeUpdateRecord record{m_Host.NodeUpdateTime(), 1};
            Hooks::NodeUpdateHook::thunk(m_Host.ThirdPersonTree().Root(), &record);
        }

        const LorvaneModel::Host& Host() const { return m_Host; }
        const LorvaneSE& Controller() const { return m_Controller; }

    private:
        LorvaneModel::Host m_Host;
        LorvaneModel::Skeleton m_Headless;
        ConfigSystem m_Config;
        LorvaneSE m_Controller;
        alignas(16) unsigned char m_Stack[64] = {};
    };

    void FirstPersonFrame(benchmark::State& state, Tree tree, bool headBob)
    {
        Scene scene(tree, headBob);
        if (scene.Controller().m_pActiveCamera == nullptr || scene.Controller().m_pActiveCamera->GetID() != 0)
        {
            state.SkipWithError("the first-person state is not active");
            return;
        }
        g_Allocations = 0;
        g_Counting = true;
        for (auto _ : state)
            scene.Frame();
        g_Counting = false;
        state.counters["allocations"] = static_cast<double>(g_Allocations.load());
    }

    BENCHMARK_CAPTURE(FirstPersonFrame, head_found_early, Tree::Human, true);
    BENCHMARK_CAPTURE(FirstPersonFrame, no_head_name, Tree::Headless, true);
    BENCHMARK_CAPTURE(FirstPersonFrame, head_found_early_no_head_bob, Tree::Human, false);
    BENCHMARK_CAPTURE(FirstPersonFrame, no_head_name_no_head_bob, Tree::Headless, false);

    // --frames=N [--tree=human|headless] [--no-head-bob]: N measured frames for callgrind.
    int RunFrames(long frames, Tree tree, bool headBob)
    {
        Scene scene(tree, headBob);
        g_Allocations = 0;
        g_Counting = true;
        CALLGRIND_TOGGLE_COLLECT;
        for (long i = 0; i < frames; ++i)
            scene.Frame();
        CALLGRIND_TOGGLE_COLLECT;
        g_Counting = false;
        std::printf("%ld frames (%s tree), %ld heap allocations during them\n", frames,
                    tree == Tree::Headless ? "headless" : "human", g_Allocations.load());
        return g_Allocations.load() == 0 ? 0 : 1;
    }
}

int main(int argc, char** argv)
{
    long frames = 0;
    Tree tree = Tree::Human;
    bool headBob = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--frames=", 9) == 0)
            frames = std::strtol(argv[i] + 9, nullptr, 10);
        else if (std::strcmp(argv[i], "--tree=headless") == 0)
            tree = Tree::Headless;
        else if (std::strcmp(argv[i], "--tree=human") == 0)
            tree = Tree::Human;
        else if (std::strcmp(argv[i], "--no-head-bob") == 0)
            headBob = false;
    }
    if (frames > 0)
        return RunFrames(frames, tree, headBob);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
