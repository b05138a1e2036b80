/*
 * Turns a finished session into output: CSV files for plotting, a console table and key=value
 * report lines. The frame loop in Play.cpp gathers a row per frame and a first/last pair per
 * timeline entry, and these routines read them afterwards without changing them. Rows are indexed
 * by frame number and segments run parallel to the scenario's timeline, so both must be passed in
 * the order they were recorded. The thread census is separate: it asks Windows which module each
 * thread of this process started in, and the caller compares the id sets of several calls to tell
 * which plug-in threads ended.
 */
#include "PlayTrace.h"

#include <tlhelp32.h>

#include <cctype>
#include <cmath>
#include <map>

namespace StandIn
{
    namespace
    {
        float Distance(const Vec& a, const Vec& b)
        {
            return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
        }

        // Four significant digits keep the summary's columns narrow: 65 prints as "65", 123.456 as
        // "123.5".
        std::string Number(float v)
        {
            char text[32];
            std::snprintf(text, sizeof text, "%.4g", static_cast<double>(v));
            return text;
        }

        // The separator goes in front of a name once the result holds text, so there is none at
        // either end; no names give an empty string.
        std::string Join(const std::vector<std::string>& names, const char* separator)
        {
            std::string out;
            for (const auto& n : names)
                out += (out.empty() ? "" : separator) + n;
            return out;
        }

        // Puts a file beside the trace: "run.csv" with "-hidden.csv" becomes "run-hidden.csv". The
        // ending is matched in lower case only, and a path without it keeps its whole name in
        // front of the suffix.
        std::string Sibling(const std::string& csv, const std::string& suffix)
        {
            const std::string stem = csv.size() > 4 && csv.compare(csv.size() - 4, 4, ".csv") == 0
                                         ? csv.substr(0, csv.size() - 4)
                                         : csv;
            return stem + suffix;
        }
    }

    // Returns true only when all three files opened and closed without error. The main trace is
    // written and closed before its siblings are opened, so a false result can still leave a
    // complete main trace on disk.
    bool WriteTrace(const std::string& path, const Scenario& scenario, const std::vector<Row>& rows,
                    const Segments& segments)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        // The columns are matched to the row's values by position alone. A new column needs its
        // name here, its conversion in the format string below and its argument, all at the same
        // place in the order.
        std::fprintf(f, "frame,situation,camera_id,world_fov,fp_fov,near,game_cam_x,game_cam_y,game_cam_z,"
                        "cam_x,cam_y,cam_z,head_x,head_y,head_z,cam_head,hidden,fp_arm_l,fp_arm_r,"
                        "sitting_max_down,mounted_max_up,mounted_max_down,flying_max_up,flying_max_down,"
                        "pad_threshold,stick_moved,arm_query1,arm_query2,arm_query3,vcall468,gated_ran,"
                        "body_drawn,scales_restored,nop_ran,load_imm1,load_imm2,effects,player_x,player_y,player_z,"
                        "cam_player,body_x,body_y,body_z,head_turn,cam_turn,mouse_dx,mouse_dy,mouse_wheel,mouse_buttons,"
                        "mouse_events,key_events,keys_down,client_w,client_h,frame_us,time_ms,key_log,input_detour");
        // The editor as the game can see it: its window in front (the
        // overlay), or its menu drawn over the game's picture.
        std::fprintf(f, ",front,cursor_x,cursor_y,editor_open\n");
        for (const Row& r : rows)
        {
            // The hidden nodes are joined with a bar because a comma would split them over several
            // columns. The fourth arm query fills the vcall468 column.
            std::fprintf(f,
                         "%d,%s,%d,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%s,%.6g,%.6g,"
                         "%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%s,%.6g,%.6g,%.6g,%.6g,%.6g,"
                         "%.6g,%.6g,%.6g,%.6g,%d,%d,%d,%u,%d,%d,%s,%d,%d,%.3f,%.1f,%s,%s",
                         r.frame, scenario.timeline[static_cast<std::size_t>(r.segment)].situation.c_str(),
                         r.cameraId, r.worldFOV, r.firstPersonFOV, r.nearDistance, r.gameCamera.x, r.gameCamera.y,
                         r.gameCamera.z, r.camera.x, r.camera.y, r.camera.z, r.head.x, r.head.y, r.head.z,
                         Distance(r.camera, r.head), Join(r.hidden, "|").c_str(), r.armLeft, r.armRight,
                         r.sittingDown, r.mountedUp, r.mountedDown, r.flyingUp, r.flyingDown, r.threshold,
                         r.stickMoved, r.armQuery[0], r.armQuery[1], r.armQuery[2], r.armQuery[3], r.gatedRan,
                         r.bodyDrawn, r.scalesRestored, r.nopRan, r.load1, r.load2, r.effects.c_str(), r.player.x,
                         r.player.y, r.player.z, Distance(r.camera, r.player), r.body.x, r.body.y, r.body.z,
                         r.headTurn, r.cameraTurn, r.input.mouseDx, r.input.mouseDy, r.input.mouseWheel,
                         r.input.mouseButtons, r.input.mouseEvents, r.input.keyEvents, r.input.keysDown.c_str(),
                         r.clientWidth, r.clientHeight, r.micros, r.ms, r.input.keyLog.c_str(), r.input.detour.c_str());
            // drawnOver is filled in by the caller after the window has closed, so the trace has
            // to be written after that step or editor_open would miss the frames where the menu
            // was only drawn over the picture.
            std::fprintf(f, ",%s,%d,%d,%d\n", r.windows.front.c_str(), r.windows.cursorX, r.windows.cursorY,
                         r.windows.front == "plugin" || r.drawnOver ? 1 : 0);
        }
        // Closing writes out what is still buffered, so a failure here can mean that the end of
        // the file is missing.
        const bool ok = std::fclose(f) == 0;

        // For the plots: one row per hidden node and frame, and the segments.
        std::FILE* hidden = std::fopen(Sibling(path, "-hidden.csv").c_str(), "wb");
        std::FILE* segs = std::fopen(Sibling(path, "-segments.csv").c_str(), "wb");
        // Either file may have opened without the other; the one that did is closed before giving
        // up.
        if (!hidden || !segs)
        {
            if (hidden)
                std::fclose(hidden);
            if (segs)
                std::fclose(segs);
            return false;
        }
        std::map<std::string, int> index;
        std::fprintf(hidden, "frame,node,name\n");
        for (const Row& r : rows)
            for (const auto& name : r.hidden)
            {
                // Numbers the nodes in order of first appearance. emplace leaves a known name's
                // entry alone, so the names a, b, a give 0, 1, 0, and a node keeps its number
                // through the whole session.
                const auto it = index.emplace(name, static_cast<int>(index.size())).first;
                std::fprintf(hidden, "%d,%d,\"%s\"\n", r.frame, it->second, name.c_str());
            }
        std::fprintf(segs, "first,last,situation\n");
        for (std::size_t i = 0; i < segments.size(); ++i)
            std::fprintf(segs, "%d,%d,%s\n", segments[i].first, segments[i].second,
                         scenario.timeline[i].situation.c_str());
        // Both results are taken before they are combined, since a short-circuiting && around the
        // calls could leave the second file open.
        const bool ok2 = std::fclose(hidden) == 0;
        const bool ok3 = std::fclose(segs) == 0;
        return ok && ok2 && ok3;
    }

    // Each situation is shown by its last frame alone, when its transition has had the most time
    // to finish; the values are not averages over the situation.
    void PrintSummary(const Scenario& scenario, const std::vector<Row>& rows, const Segments& segments, bool loaded)
    {
        std::printf("Lorvane AE in the stand-in game: %s, plug-in %s\n", scenario.file.c_str(),
                    loaded ? "loaded" : "refused to load (the game runs on its own)");
        std::printf("%-13s %6s %4s %6s %6s %6s %8s  %-5s %-5s %s\n", "situation", "frames", "cam", "world", "1st",
                    "near", "cam-head", "pad", "body", "hidden nodes (last frame)");
        for (std::size_t i = 0; i < segments.size(); ++i)
        {
            // The pair's second number is the last frame, inclusive, and also that row's index.
            // Situations of 3 and 2 frames give (0,2) and (3,4), so the second reads row 4 and
            // counts 4 - 3 + 1 = 2 frames.
            const Row& r = rows[static_cast<std::size_t>(segments[i].second)];
            std::printf("%-13s %6d %4d %6s %6s %6s %8s  %-5s %-5s %s\n", scenario.timeline[i].situation.c_str(),
                        segments[i].second - segments[i].first + 1, r.cameraId, Number(r.worldFOV).c_str(),
                        Number(r.firstPersonFOV).c_str(), Number(r.nearDistance).c_str(),
                        Number(Distance(r.camera, r.head)).c_str(), Number(r.threshold).c_str(),
                        r.bodyDrawn ? "shown" : "off", r.hidden.empty() ? "-" : Join(r.hidden, ", ").c_str());
        }
        double total = 0;
        for (const Row& r : rows)
            total += r.micros;
        std::printf("%zu frames, %.2f us per frame on average\n", rows.size(),
                    rows.empty() ? 0.0 : total / static_cast<double>(rows.size()));
        std::fflush(stdout);
    }

    // Returns "module:count" entries in name order, separated by spaces. When `plugins` is given
    // it is emptied first and then receives the ids of threads that started in a module under the
    // plug-ins' folder; if the snapshot fails it stays empty.
    std::string ThreadStarts(std::set<DWORD>* plugins)
    {
        using QueryFn = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
        constexpr int kThreadStartAddress = 9;   // ThreadQuerySetWin32StartAddress
        // Looked up once, at run time. If the lookup yields null, the check before the call fails
        // and every thread is counted as "(unknown)".
        static const auto query = reinterpret_cast<QueryFn>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
        std::map<std::string, int> counts;
        if (plugins)
            plugins->clear();
        HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return "(unknown)";
        THREADENTRY32 entry{};
        // Thread32First fails unless the structure's size is set beforehand.
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        {
            // A thread snapshot covers the whole system whatever process id it was given, so other
            // processes' threads are dropped here.
            if (entry.th32OwnerProcessID != ::GetCurrentProcessId())
                continue;
            std::string name = "(unknown)";
            // A thread can end between the snapshot and this call; it then fails to open and is
            // still counted, as "(unknown)".
            HANDLE thread = ::OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
            void* start = nullptr;
            if (thread && query && query(thread, kThreadStartAddress, &start, sizeof start, nullptr) == 0)
            {
                HMODULE module = nullptr;
                char path[MAX_PATH] = {};
                // The start address stands in for a module name, and the unchanged reference count
                // means there is no handle to release. An address outside every loaded module ends
                // up as "(no module)".
                if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                         static_cast<const char*>(start), &module) &&
                    ::GetModuleFileNameA(module, path, MAX_PATH))
                {
                    name = path;
                    // Windows paths ignore case, so the folder is searched for in a lower-case
                    // copy while the report keeps the file name's own spelling.
                    std::string lower = name;
                    for (char& c : lower)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (plugins && lower.find("\\data\\skse\\plugins\\") != std::string::npos)
                        plugins->insert(entry.th32ThreadID);
                    // With no separator in the path, npos + 1 wraps to 0 and the whole name is
                    // kept.
                    name = name.substr(name.find_last_of("\\/") + 1);
                }
                else
                    name = "(no module)";
            }
            if (thread)
                ::CloseHandle(thread);
            ++counts[name];
        }
        ::CloseHandle(snapshot);
        std::string out;
        for (const auto& [name, count] : counts)
            out += (out.empty() ? "" : " ") + name + ":" + std::to_string(count);
        return out;
    }

    // `facts.links` must point to a live block. The stream stays open, as the caller adds its
    // picture lines after these.
    void WriteReport(std::FILE* r, const SessionFacts& facts, const std::vector<Row>& rows, const GameWindow& window)
    {
        const LinkBlock& links = *facts.links;
        for (std::uint32_t i = 0; i < kRoutineCount; ++i)
            std::fprintf(r, "site %s arrived=%llu passed=%llu\n", kRoutineSites[i],
                         static_cast<unsigned long long>(links.arrived[i]),
                         static_cast<unsigned long long>(links.passed[i]));
        for (std::uint32_t i = 0; i < kBodyCount; ++i)
        {
            // Only three functions have a call counter of their own; the others report calls=0,
            // and their body count is the figure to read.
            unsigned long long calls = 0;
            if (i == kBodyGated)
                calls = facts.gatedCalls;
            else if (i == kBodyFlagHook1)
                calls = facts.flagCalls[0];
            else if (i == kBodyFlagHook2)
                calls = facts.flagCalls[1];
            std::fprintf(r, "function %s calls=%llu body=%llu\n", kBodyFunctions[i], calls,
                         static_cast<unsigned long long>(links.body[i]));
        }
        double total = 0;
        for (const Row& row : rows)
            total += row.micros;
        std::fprintf(r, "frames=%zu presents=%llu\n", rows.size(), static_cast<unsigned long long>(facts.presents));
        std::fprintf(r, "frame-us-mean=%.3f\n", rows.empty() ? 0.0 : total / static_cast<double>(rows.size()));
        std::fprintf(r, "lock-balanced=%d\n", facts.lockBalanced ? 1 : 0);
        // When the window appeared, after message 8 (negative: before it).
        std::fprintf(r, "window-shown-ms=%.0f\n", facts.windowShownMs);
        window.Report(r);
        // The threads alive after the last frame, and once the window is gone.
        std::fprintf(r, "threads-playing=%s\nthreads-closed=%s\n", facts.threadsPlaying.c_str(),
                     facts.threadsClosed.c_str());
        // The plug-ins' threads running before the first frame, those
        // of them that ended while the game played, and those running at
        // the last frame that ended once the window was gone.
        std::fprintf(r, "plugin-threads-first=%zu\n", facts.pluginThreadsFirst);
        // Compares the first frame's threads with the last frame's: ids 1, 2, 3 followed by 2, 3,
        // 4 count as one ended, and the newcomer 4 is ignored.
        std::fprintf(r, "plugin-threads-ended-playing=%zu\n", facts.pluginThreadsEndedPlaying);
        std::fprintf(r, "plugin-threads-ended-closing=%zu\n", facts.pluginThreadsEndedClosing);
        // Prints -1 when no plug-in thread was running at the last frame, or when none of them had
        // ended by the time the caller stopped waiting.
        std::fprintf(r, "plugin-thread-ended-ms=%.0f\n", facts.pluginThreadEndedMs);
        std::fflush(r);
    }
}
