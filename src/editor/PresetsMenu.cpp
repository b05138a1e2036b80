/*
 * Lets the user save, apply and delete camera presets from a menu and a few small windows. Each
 * file job goes through Start to the shared FileWork and fills an Outcome of its own; TakeResult
 * later hands that to Finished, which updates the list or opens a window with the result. The
 * drawing code keeps its state in flags: DrawMenu and Finished raise them, and DrawWindows shows a
 * box for each one that is set. A job is remembered in m_Job from its start until its result is
 * taken.
 */
#include "editor/PresetsMenu.h"

#include <algorithm>
#include <functional>

#include <imgui.h>

#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "editor/FileWork.h"
#include "editor/PanelTable.h"

namespace Menu
{
    namespace
    {
        // The boxes fit their text and are centred whenever they appear, so their places are kept
        // out of ImGui's settings file.
        constexpr ImGuiWindowFlags kBoxFlags =
            ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
        const ImVec4 kProblemColour(1.0f, 0.45f, 0.4f, 1.0f);

        // The next window at the middle of the display when it appears.
        void CentreNextWindow()
        {
            const ImGuiIO& io = ImGui::GetIO();
            // The pivot of one half puts the window's centre there, not its corner: at (960, 540)
            // on a 1920 x 1080 display. The condition leaves a window the user has dragged where
            // it is.
            ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                                    ImVec2(0.5f, 0.5f));
        }

        // Only the characters a name may hold reach the name box.
        int NameCharacterFilter(ImGuiInputTextCallbackData* data)
        {
            const ImWchar c = data->EventChar;
            // ImGui keeps the character on 0 and drops it on 1. The range is tested before the
            // cast, which would cut U+0141 down to 0x41 and let it pass as 'A'.
            return c < 0x80 && PresetNameCharacter(static_cast<char>(c)) ? 0 : 1;
        }

        std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

        const ImVec4 kWarningColour(1.0f, 0.85f, 0.4f, 1.0f);
        // Issues shown of one kind; the companion tool lists them all.
        constexpr std::size_t kIssuesShown = 20;

        // Adds nothing for an empty list, so callers need not check. The two spaces before each
        // issue are how DrawOutcome tells it from a heading. With 25 issues there are 22 lines:
        // the heading, 20 issues and "... and 5 more"; with exactly 20 the last line is left out.
        void AddIssues(std::vector<std::string>& lines, const char* heading, const std::vector<PresetIssue>& issues)
        {
            if (issues.empty())
                return;
            lines.push_back(heading);
            for (std::size_t i = 0; i < issues.size() && i < kIssuesShown; ++i)
                lines.push_back("  " + PresetIssueText(issues[i]));
            if (issues.size() > kIssuesShown)
                lines.push_back("  ... and " + std::to_string(issues.size() - kIssuesShown) +
                                " more (\"lorvane check-ini --preset FILE\" lists every one)");
        }
    }

    PresetsMenu::PresetsMenu(ConfigSystem& config, FileWork& work) : m_Config(config), m_Work(work) {}

    // False when FileWork does not take the job. m_Outcome and m_Job are then left as they were,
    // so a job still running keeps its record; callers likewise change their own fields only on
    // true.
    bool PresetsMenu::Start(Job job, std::function<bool(Outcome&)> work)
    {
        // The thread holds the outcome as long as it runs: the menu may go
        // first at the process's end.
        auto outcome = std::make_shared<Outcome>();
        if (!m_Work.Start([outcome, work = std::move(work)] { return work(*outcome); }))
            return false;
        m_Outcome = std::move(outcome);
        m_Job = job;
        return true;
    }

    void PresetsMenu::StartList()
    {
        // Copied into the job, so that its thread does not read the configuration. A start that is
        // refused leaves m_ListStale set, and DrawMenu tries again at a later frame.
        const std::string folder = PresetsFolder(m_Config.m_ConfigPath);
        // A folder that is not there yet holds no preset.
        if (Start(Job::List, [folder](Outcome& out) { return ListPresets(folder, out.listed); }))
            m_Listing = true;
    }

    // The first of two checks for an existing preset, made against the list as last read. A file
    // made since then is found by the save itself, which runs with `replace` false and leads to
    // the same question in Finished.
    void PresetsMenu::RequestSave(const std::string& name)
    {
        if (const PresetFile* same = FindPreset(m_Listed, name))
        {
            m_ReplaceName = same->name;
            m_AskReplace = true;
            return;
        }
        StartSave(name, false);
    }

    void PresetsMenu::StartSave(const std::string& name, bool replace)
    {
        // The values as they are at the press, whatever changes while the
        // file is written.
        const std::string text = PresetText(m_Config, name);
        const std::string folder = PresetsFolder(m_Config.m_ConfigPath);
        if (Start(Job::Save, [folder, name, text, replace](Outcome& out) {
                // A save stopped by an existing file while `replace` is false writes no line,
                // because it is not a failure yet: Finished turns it into the question.
                const bool saved = SavePreset(folder, name, text, replace, out.exists, out.path, out.failure);
                if (saved)
                    LogLine("   Presets:\t\t\t\tsaved \"%s\" as %s", name.c_str(), out.path.c_str());
                else if (!out.exists || replace)
                    LogLine("   Presets:\t\t\t\t\"%s\" not saved (%s); no file was changed", name.c_str(),
                            out.failure.problem.c_str());
                return saved;
            }))
        {
            // Finished needs both: the name for its message, and whether replacing was already
            // agreed to, so that it does not ask twice.
            m_JobName = name;
            m_JobReplace = replace;
        }
    }

    // The preset is copied into the job, because the list it comes from may be replaced. The
    // configuration is held by plain pointer and has to outlive the job.
    void PresetsMenu::StartApply(const PresetFile& preset)
    {
        ConfigSystem* const config = &m_Config;
        if (Start(Job::Apply, [config, preset](Outcome& out) {
                // EditorRange hands the reader the sliders' ranges from the panel table, the same
                // ones the panels draw with.
                out.reading = ReadPresetFile(preset.path, &EditorRange);
                const PresetReading& reading = out.reading;
                // All or nothing: a preset with a problem returns before any of its values is
                // staged.
                if (!reading.Applicable())
                {
                    // (A preset that is not applicable has a problem: one that sets nothing is one.)
                    LogLine("   Presets:\t\t\t\t\"%s\" not applied, nothing was changed: %s%s", preset.name.c_str(),
                            reading.problems.empty() ? "" : PresetIssueText(reading.problems.front()).c_str(),
                            reading.problems.size() > 1 ? " (and more, listed in the editor)" : "");
                    return false;
                }
                // The values are only staged here, on the job's thread; the settings fields are
                // not written by this code.
                config->StageCameraValues(reading.values);
                LogLine("   Presets:\t\t\t\t\"%s\" read (%u of %u camera settings, %u warnings), applied at the "
                        "next camera update",
                        preset.name.c_str(), static_cast<unsigned>(reading.values.size()),
                        static_cast<unsigned>(kCameraSettings.size()), static_cast<unsigned>(reading.warnings.size()));
                return true;
            }))
            m_JobName = preset.name;
    }

    void PresetsMenu::StartDelete(const PresetFile& preset)
    {
        if (Start(Job::Delete, [preset](Outcome& out) {
                if (Platform::RemoveFile(preset.path))
                {
                    LogLine("   Presets:\t\t\t\tdeleted \"%s\" (%s)", preset.name.c_str(), preset.path.c_str());
                    return true;
                }
                // Read straight after the failed removal, before another system call can change
                // the last error.
                out.problem = Platform::ErrorText(Platform::LastError());
                LogLine("   Presets:\t\t\t\t\"%s\" not deleted (%s)", preset.name.c_str(), out.problem.c_str());
                return false;
            }))
            m_JobName = preset.name;
    }

    // False when no job of this menu is waiting, so the caller knows the result was not for it.
    // m_Job and m_Outcome are set together in Start, so an outcome exists whenever a job is set;
    // it is let go only after Finished has used it.
    bool PresetsMenu::TakeResult(bool result)
    {
        if (m_Job == Job::None)
            return false;
        const Job job = m_Job;
        m_Job = Job::None;
        Finished(job, result);
        m_Outcome.reset();
        return true;
    }

    void PresetsMenu::Finished(Job job, bool result)
    {
        Outcome& out = *m_Outcome;
        const std::string name = Quoted(m_JobName);
        switch (job)
        {
        case Job::None: break;
        case Job::List:
            // Done whatever `result` is: a folder that could not be read shows as empty and is not
            // read again at each frame, only when the menu next opens or a save or delete marks
            // the list stale.
            m_Listed = std::move(out.listed);
            m_Listing = false;
            m_ListStale = false;
            break;
        case Job::Save:
            // Set after a failed save too, since the failure may mean that the folder holds
            // something the list does not.
            m_ListStale = true;
            if (result)
            {
                // Closed only on success; after a failure the box stays with the name in it for
                // another try.
                m_ShowNameBox = false;
                // The whole path is in the log.
                const std::string file = out.path.substr(out.path.find_last_of("/\\") + 1);
                // Without a separator in the path, find_last_of gives npos, and adding 1 wraps to
                // 0, which keeps the whole string.
                ShowOutcome({"Preset " + name + " saved as Presets\\" + file + " beside the settings file."});
            }
            else if (out.exists && !m_JobReplace)
            {
                // Another program made one of that name since the list was read.
                m_ReplaceName = m_JobName;
                m_AskReplace = true;
            }
            else
                ShowOutcome({"Preset " + name + " not saved: " + out.failure.problem,
                             "No file was changed; see LorvaneAE.log."});
            break;
        case Job::Apply:
        {
            const PresetReading& reading = out.reading;
            std::vector<std::string> lines;
            if (result)
            {
                // A clean preset speaks for itself: its values arrive at the next frame.
                if (reading.warnings.empty())
                    break;
                lines.push_back("Preset " + name + " applied (" + std::to_string(reading.values.size()) + " of " +
                                std::to_string(kCameraSettings.size()) + " camera settings); Ctrl+S saves them.");
            }
            else
                lines.push_back("Preset " + name + " not applied: nothing was changed.");
            // DrawOutcome colours the issues by how the heading above them begins, so these texts
            // have to start with "Problems" or "Warnings".
            AddIssues(lines, "Problems:", reading.problems);
            AddIssues(lines, result ? "Warnings (applied as written):" : "Warnings:", reading.warnings);
            ShowOutcome(std::move(lines));
            break;
        }
        case Job::Delete:
            // Set on failure as well: the file may already have been removed by something else.
            m_ListStale = true;
            if (!result)
                ShowOutcome({"Preset " + name + " not deleted: " + out.problem});
            break;
        }
    }

    void PresetsMenu::ShowOutcome(std::vector<std::string> lines)
    {
        // Replaces the lines of an outcome still on show; there is one window and no queue.
        m_OutcomeLines = std::move(lines);
        m_ShowOutcome = true;
    }

    // Only hides the boxes. A running job goes on, and its result can open the outcome window or
    // the replace question again. The typed name is kept.
    void PresetsMenu::Close()
    {
        m_ShowNameBox = false;
        m_AskReplace = false;
        m_AskDelete = false;
        m_ShowOutcome = false;
    }

    // To be called inside the open menu, because IsWindowAppearing asks about the window being
    // drawn.
    void PresetsMenu::DrawMenu()
    {
        // Read again each time the menu opens: files may have come or gone.
        if (ImGui::IsWindowAppearing())
            m_ListStale = true;
        // Asked once, so that both lists are greyed alike within a frame.
        const bool busy = m_Work.Busy();
        if (m_ListStale && !busy)
            StartList();
        if (ImGui::MenuItem("Save Current As..."))
        {
            m_ShowNameBox = true;
            m_FocusName = true;
        }
        ImGui::Separator();
        if (m_Listed.empty())
            ImGui::MenuItem(m_Listing ? "Reading the Presets folder..." : "No presets saved yet", nullptr, false,
                            false);
        // Gives the preset items an id scope of their own: a preset named "Delete" would otherwise
        // share its id with the submenu below.
        ImGui::PushID("Apply");
        for (const PresetFile& preset : m_Listed)
            if (ImGui::MenuItem(preset.name.c_str(), nullptr, false, !busy))
            {
                StartApply(preset);
                break;
            }
        ImGui::PopID();
        ImGui::Separator();
        if (ImGui::BeginMenu("Delete", !m_Listed.empty()))
        {
            ImGui::PushID("Delete");
            for (const PresetFile& preset : m_Listed)
                if (ImGui::MenuItem(preset.name.c_str(), nullptr, false, !busy))
                {
                    // A copy, not a pointer into m_Listed, which may be read again while the
                    // question is open.
                    m_DeleteTarget = preset;
                    m_AskDelete = true;
                    break;
                }
            ImGui::PopID();
            ImGui::EndMenu();
        }
    }

    // Apart from DrawMenu, so that the boxes stay when the menu closes. The name box comes first:
    // a replace question it raises is drawn in the same frame.
    void PresetsMenu::DrawWindows()
    {
        if (m_ShowNameBox)
            DrawNameBox();
        if (m_AskReplace)
            DrawReplaceQuestion();
        if (m_AskDelete)
            DrawDeleteQuestion();
        if (m_ShowOutcome)
            DrawOutcome();
    }

    void PresetsMenu::DrawNameBox()
    {
        CentreNextWindow();
        if (ImGui::Begin("Save Preset###PresetName", &m_ShowNameBox, kBoxFlags))
        {
            ImGui::TextUnformatted("Save the camera settings as the preset:");
            if (m_FocusName)
            {
                // Applies to the next item, so it has to stand before the text box. The flag is
                // cleared at once, or the box would take the keyboard back at every frame.
                ImGui::SetKeyboardFocusHere();
                m_FocusName = false;
            }
            ImGui::SetNextItemWidth(360.0f);
            const bool entered =
                ImGui::InputText("##PresetName", m_Name, sizeof m_Name,
                                 ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_EnterReturnsTrue,
                                 NameCharacterFilter);
            const std::string name = m_Name;
            const std::string problem = PresetNameProblem(name);
            if (name.empty())
                ImGui::TextDisabled("Letters, digits, spaces, '-' and '_', up to %u.",
                                    static_cast<unsigned>(kPresetNameMax));
            else if (!problem.empty())
                ImGui::TextColored(kProblemColour, "%s", problem.c_str());
            else if (const PresetFile* same = FindPreset(m_Listed, name))
                ImGui::TextDisabled("Replaces the preset \"%s\" (it asks first).", same->name.c_str());
            else
                ImGui::TextDisabled("Saved as Presets\\%s.ini beside the settings file.", name.c_str());
            // An open replace question also blocks saving, so a second request cannot change the
            // name it asks about.
            const bool usable = problem.empty() && !m_Work.Busy() && !m_AskReplace;
            ImGui::BeginDisabled(!usable);
            const bool save = ImGui::Button("Save", ImVec2(90.0f, 0.0f));
            ImGui::EndDisabled();
            ImGui::SameLine();
            if (ImGui::Button("Cancel", ImVec2(90.0f, 0.0f)))
                m_ShowNameBox = false;
            // Enter in the text box does not pass through the greyed button, so `usable` is tested
            // here again.
            if ((save || entered) && usable)
                RequestSave(name);
            else if (entered)
                m_FocusName = true; // Enter leaves the box: it stays for the name to be mended
        }
        ImGui::End();
    }

    // True only in the frame the confirm button is pressed. The caller starts the job then, and
    // `open` is already false.
    bool PresetsMenu::DrawQuestion(const char* title, bool& open, const std::string& question,
                                   const std::string& detail, const char* confirm)
    {
        bool confirmed = false;
        CentreNextWindow();
        if (ImGui::Begin(title, &open, kBoxFlags))
        {
            ImGui::TextUnformatted(question.c_str());
            ImGui::TextDisabled("%s", detail.c_str());
            // Greyed while file work runs: a press closes the question, so a job refused at that
            // moment would lose the answer.
            ImGui::BeginDisabled(m_Work.Busy());
            confirmed = ImGui::Button(confirm, ImVec2(90.0f, 0.0f));
            ImGui::EndDisabled();
            ImGui::SameLine();
            // "Cancel" stands first in the condition, because `confirmed` in front would skip
            // drawing the button in the frame of the press.
            if (ImGui::Button("Cancel", ImVec2(90.0f, 0.0f)) || confirmed)
                open = false;
        }
        ImGui::End();
        return confirmed;
    }

    void PresetsMenu::DrawReplaceQuestion()
    {
        // The part after "###" alone makes the window's id, whatever the title says. On a yes,
        // StartSave takes the settings as they are at that press, and `replace` true lets the
        // existing file be overwritten.
        if (DrawQuestion("Replace Preset###PresetReplace", m_AskReplace,
                         "A preset named \"" + m_ReplaceName + "\" exists. Replace it?",
                         "It then holds the current camera settings.", "Replace"))
            StartSave(m_Name, true);
    }

    void PresetsMenu::DrawDeleteQuestion()
    {
        if (DrawQuestion("Delete Preset###PresetDelete", m_AskDelete,
                         "Delete the preset \"" + m_DeleteTarget.name + "\"?",
                         "Its file is removed: " + m_DeleteTarget.path, "Delete"))
            StartDelete(m_DeleteTarget);
    }

    void PresetsMenu::DrawOutcome()
    {
        CentreNextWindow();
        if (ImGui::Begin("Presets###PresetOutcome", &m_ShowOutcome, kBoxFlags))
        {
            const ImVec4* colour = nullptr;
            for (const std::string& line : m_OutcomeLines)
            {
                // rfind with position 0 tests only the start of the line. A line without the two
                // spaces is a heading or a plain message.
                if (line.rfind("  ", 0) != 0)
                {
                    // The colour holds for the indented lines up to the next heading: "Problems:"
                    // reddens its issues, then "Warnings:" turns the following ones yellow. Any
                    // other heading sets it back to none. Headings themselves are drawn in the
                    // normal text colour.
                    colour = line.rfind("Problems", 0) == 0   ? &kProblemColour
                             : line.rfind("Warnings", 0) == 0 ? &kWarningColour
                                                              : nullptr;
                    ImGui::TextUnformatted(line.c_str());
                }
                else if (colour)
                    ImGui::TextColored(*colour, "%s", line.c_str());
                else
                    ImGui::TextUnformatted(line.c_str());
            }
            if (ImGui::Button("OK", ImVec2(90.0f, 0.0f)))
                m_ShowOutcome = false;
        }
        ImGui::End();
    }
}
