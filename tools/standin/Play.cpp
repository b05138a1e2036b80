// The stand-in game's session (Play.h): the world made before the plug-in
// loads, the script extender's messages, the game window, the timeline's
// frames with the scenario's input and window lines between them, paced by
// the frame limiter, then the trace, the summary and the report.
#include "Play.h"

#include <windows.h>

#include <set>
#include <vector>

#include "FigureScene.h"
#include "FramePacer.h"
#include "GameWindow.h"
#include "PlayTrace.h"
#include "PlayWorld.h"
#include "skse/Interfaces.h"

namespace StandIn
{
    int Play(const Scenario& scenario, const PlayOptions& options, const std::function<bool()>& loadPlugin,
             const std::function<void(unsigned)>& send)
    {
        World world;
        const bool loaded = loadPlugin();
        // A plug-in that refused to load is not told anything more (the script
        // extender drops it); the game runs on its own.
        std::function<void(unsigned)> tell = loaded ? send : std::function<void(unsigned)>();
        if (tell)
            tell(SKSE::kMessagePostPostLoad);
        // The game's window exists by the time its data is loaded, unless the
        // scenario has it appear later.
        GameWindow window;
        auto open = [&] {
            std::string error;
            if (!window.Open(scenario.windowWidth, scenario.windowHeight, error))
                Die(error);
        };
        const bool delayed = scenario.windowDelay >= 0;
        if (!delayed)
            open();
        if (tell)
            tell(SKSE::kMessageDataLoaded);
        LARGE_INTEGER rate, dataLoaded;
        ::QueryPerformanceFrequency(&rate);
        ::QueryPerformanceCounter(&dataLoaded);
        if (delayed)
        {
            window.Wait(scenario.windowDelay);
            open();
        }
        std::size_t nextEvent = 0;
        // A file of the scenario's, relative to the shots' folder unless absolute.
        auto inShotFolder = [&](const std::string& file) {
            const bool absolute = (!file.empty() && (file[0] == '\\' || file[0] == '/')) ||
                                  (file.size() > 1 && file[1] == ':');
            return absolute ? file : options.shotFolder + file;
        };
        auto shotOf = [&](int frame) {
            std::string file;
            for (const Event& e : scenario.events)
                if (e.kind == Event::Kind::Screenshot && e.frame == frame)
                    file = inShotFolder(e.file);
            return file;
        };

        std::vector<Row> rows;
        rows.reserve(static_cast<std::size_t>(scenario.Frames()));
        Segments segments;
        std::vector<std::string> drawnAfterLoad;
        auto msSince = [&](const LARGE_INTEGER& from) {
            LARGE_INTEGER now;
            ::QueryPerformanceCounter(&now);
            return 1000.0 * static_cast<double>(now.QuadPart - from.QuadPart) / static_cast<double>(rate.QuadPart);
        };
        // The pictures of the situations' last frames (drawn only when the
        // scenario asks for them: they cost milliseconds each) and what they cost.
        constexpr int kPictureWidth = 400, kPictureHeight = 225;
        std::vector<Pictures::Image> pictures;
        std::vector<std::string> pictureNames, pictureFiles;
        int pictureErrors = 0;
        double pictureMs = 0;
        auto takePicture = [&](const std::string& situation) {
            LARGE_INTEGER from;
            ::QueryPerformanceCounter(&from);
            int seen = 1;
            for (const std::string& n : pictureNames)
                seen += n == situation ? 1 : 0;
            pictureNames.push_back(situation);
            Pictures::Scene scene = SceneOf(world.host());
            scene.labels = LabelsOf(world.host(), situation);
            pictures.push_back(Pictures::Draw(scene, kPictureWidth, kPictureHeight));
            pictureFiles.push_back(situation + (seen > 1 ? "-" + std::to_string(seen) : std::string()) + ".png");
            const std::string file = inShotFolder(pictureFiles.back());
            if (!Pictures::WritePng(file, pictures.back()))
            {
                std::fprintf(stderr, "stand-in: cannot write the picture %s\n", file.c_str());
                ++pictureErrors;
            }
            pictureMs += msSince(from);
        };

        // The plug-ins' threads, by id: before the first frame, after the
        // last, and once the window is gone.
        std::set<DWORD> pluginsFirst, pluginsLast, pluginsClosed;
        ThreadStarts(&pluginsFirst);
        // One frame limiter for the command line's --fps and the scenario's
        // frame-rate line; the command line's rate wins (FramePacer.h).
        FramePacer pacer(options.framesPerSecond, scenario.frameRate);
        int frame = 0;
        for (std::size_t s = 0; s < scenario.timeline.size(); ++s)
        {
            const Segment& segment = scenario.timeline[s];
            world.Begin(segment, tell, scenario.lookDegrees);
            if (segment.situation == "load" && options.report)
                std::fprintf(options.report, "message3-frame=%d body-drawn-after=%d\n", frame,
                             world.DrawnAfterMessage3() ? 1 : 0);
            const int first = frame;
            for (int k = 0; k < segment.frames; ++k)
            {
                // A screenshot shows its frame as presented: the input that
                // follows it waits for that present.
                if (frame > 0 && !shotOf(frame - 1).empty())
                    window.Settle();
                for (; nextEvent < scenario.events.size() && scenario.events[nextEvent].frame <= frame; ++nextEvent)
                    if (scenario.events[nextEvent].kind != Event::Kind::Screenshot)
                        window.Inject(scenario.events[nextEvent]);
                pacer.Pace(window);
                const double startedMs = msSince(dataLoaded);
                rows.push_back(world.Frame(frame, static_cast<int>(s), window, shotOf(frame)));
                rows.back().ms = startedMs;
                if (!scenario.picturesSheet.empty() && k == segment.frames - 1)
                    takePicture(segment.situation);
                ++frame;
            }
            segments.emplace_back(first, frame - 1);
        }

        if (!scenario.picturesSheet.empty())
        {
            LARGE_INTEGER from;
            ::QueryPerformanceCounter(&from);
            std::vector<const Pictures::Image*> all;
            for (const Pictures::Image& p : pictures)
                all.push_back(&p);
            const std::string sheet = inShotFolder(scenario.picturesSheet);
            if (!Pictures::WritePng(sheet, Pictures::ContactSheet(all, 5)))
            {
                std::fprintf(stderr, "stand-in: cannot write the contact sheet %s\n", sheet.c_str());
                ++pictureErrors;
            }
            pictureMs += msSince(from);
        }

        const std::string threadsPlaying = ThreadStarts(&pluginsLast);
        // A plug-in's thread that ends with the window: how long after the
        // game began closing it the first of those running at the last frame
        // was gone (while the game lingers).
        auto countIn = [](const std::set<DWORD>& of, const std::set<DWORD>& in) {
            int n = 0;
            for (DWORD id : of)
                n += in.count(id) ? 1 : 0;
            return n;
        };
        LARGE_INTEGER closing;
        ::QueryPerformanceCounter(&closing);
        window.Close();
        const double closedMs = msSince(closing);
        std::string threadsClosed = ThreadStarts(&pluginsClosed);
        auto noneEnded = [&] { return countIn(pluginsLast, pluginsClosed) == static_cast<int>(pluginsLast.size()); };
        while (!pluginsLast.empty() && noneEnded() && msSince(closing) - closedMs < options.lingerMs)
        {
            ::Sleep(5);
            threadsClosed = ThreadStarts(&pluginsClosed);
        }
        const double pluginThreadEndedMs = pluginsLast.empty() || noneEnded() ? -1 : msSince(closing);
        for (Row& row : rows)
            row.drawnOver = window.DrawnOver(row.frame);

        int status = pictureErrors > 0 ? 1 : 0;
        if (!options.tracePath.empty() && !WriteTrace(options.tracePath, scenario, rows, segments))
        {
            std::fprintf(stderr, "stand-in: cannot write the trace %s\n", options.tracePath.c_str());
            status = 1;
        }
        if (options.summary)
            PrintSummary(scenario, rows, segments, loaded);
        if (std::FILE* r = options.report)
        {
            SessionFacts facts;
            facts.links = &world.Links();
            facts.gatedCalls = world.GatedCalls();
            facts.flagCalls[0] = world.FlagCalls(0);
            facts.flagCalls[1] = world.FlagCalls(1);
            facts.presents = world.Presents();
            facts.lockBalanced = world.host().LockBalanced();
            facts.windowShownMs = 1000.0 * static_cast<double>(window.CreatedAt() - dataLoaded.QuadPart) /
                                  static_cast<double>(rate.QuadPart);
            facts.threadsPlaying = threadsPlaying;
            facts.threadsClosed = threadsClosed;
            facts.pluginThreadsFirst = pluginsFirst.size();
            facts.pluginThreadsEndedPlaying =
                pluginsFirst.size() - static_cast<std::size_t>(countIn(pluginsFirst, pluginsLast));
            facts.pluginThreadsEndedClosing =
                pluginsLast.size() - static_cast<std::size_t>(countIn(pluginsLast, pluginsClosed));
            facts.pluginThreadEndedMs = pluginThreadEndedMs;
            WriteReport(r, facts, rows, window);
            std::fprintf(r, "pictures=%zu\npicture-errors=%d\npictures-ms=%.1f\n", pictures.size(), pictureErrors,
                         pictureMs);
            for (const std::string& f : pictureFiles)
                std::fprintf(r, "picture-file=%s\n", f.c_str());
        }
        return status;
    }
}
