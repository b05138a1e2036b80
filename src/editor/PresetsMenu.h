// File > Presets in the editor: "Save Current As..." with a name typed in a
// box of its own, the saved presets to apply, and "Delete", which asks first.
// An existing name (compared without case) asks before it is replaced.
//
// The file work (listing the Presets folder, writing, reading and removing a
// preset) runs on the menu's file-work thread (FileWork.h), never on the
// frame: a frame starts it and a later frame takes the outcome. A preset read
// whole without a problem is staged and taken by the game's main thread at
// its next camera update, as a reload is, and stays a change not yet saved;
// one with a problem changes nothing, and its problems and warnings are
// listed in one window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/Presets.h"

class ConfigSystem;

namespace Menu
{
    class FileWork;

    class PresetsMenu
    {
    public:
        PresetsMenu(ConfigSystem& config, FileWork& work);

        // The submenu's items, drawn while File > Presets is open.
        void DrawMenu();
        // The name box, the two questions and the outcome window.
        void DrawWindows();
        // The outcome of finished file work when the work was the presets':
        // true then, false when it was another's.
        bool TakeResult(bool result);
        // The editor closed: the box and the questions go.
        void Close();

        // ---- read by the tests ----
        bool NameBoxShown() const { return m_ShowNameBox; }
        std::string TypedName() const { return m_Name; }
        bool AskingReplace() const { return m_AskReplace; }
        bool AskingDelete() const { return m_AskDelete; }
        bool OutcomeShown() const { return m_ShowOutcome; }
        // The outcome window's lines as shown: its headline, then under a
        // "Problems" and a "Warnings" heading each issue (PresetIssueText),
        // indented by two blanks.
        const std::vector<std::string>& OutcomeLines() const { return m_OutcomeLines; }
        const std::vector<PresetFile>& Listed() const { return m_Listed; }

    private:
        enum class Job
        {
            None,
            List,
            Save,
            Apply,
            Delete,
        };
        // What the file work's thread hands back; read by the frame only
        // once the work's outcome has been taken.
        struct Outcome
        {
            std::vector<PresetFile> listed;
            bool exists = false;
            std::string path;
            SaveFailure failure;
            PresetReading reading;
            std::string problem;
        };

        bool Start(Job job, std::function<bool(Outcome&)> work);
        void StartList();
        void RequestSave(const std::string& name);
        void StartSave(const std::string& name, bool replace);
        void StartApply(const PresetFile& preset);
        void StartDelete(const PresetFile& preset);
        void ShowOutcome(std::vector<std::string> lines);
        void Finished(Job job, bool result);

        void DrawNameBox();
        // A question with a confirming button (inert while file work runs)
        // and Cancel; true when confirmed. Either answer closes it.
        bool DrawQuestion(const char* title, bool& open, const std::string& question, const std::string& detail,
                          const char* confirm);
        void DrawReplaceQuestion();
        void DrawDeleteQuestion();
        void DrawOutcome();

        ConfigSystem& m_Config;
        FileWork& m_Work;
        Job m_Job = Job::None;
        std::shared_ptr<Outcome> m_Outcome;
        std::string m_JobName; // the preset the work under way is about
        bool m_JobReplace = false;

        std::vector<PresetFile> m_Listed;
        bool m_ListStale = true;
        bool m_Listing = false;

        bool m_ShowNameBox = false;
        bool m_FocusName = false;
        char m_Name[kPresetNameMax + 1] = {};
        bool m_AskReplace = false;
        std::string m_ReplaceName;
        bool m_AskDelete = false;
        PresetFile m_DeleteTarget;
        bool m_ShowOutcome = false;
        std::vector<std::string> m_OutcomeLines;
    };
}
