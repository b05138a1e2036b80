// The editor's menu and panels, driven headless frame by frame with the mouse
// and keys a player would use: the library runs for real, only the window,
// the renderer and the system's key state are the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <atomic>

#include "HeadlessMenu.h"
#include "HeadlessMenuScene.h"
#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "editor/Menu.h"

namespace
{
    // Binary mode keeps CR LF line ends as they stand in the file. A file that cannot be opened
    // gives an empty string, not an error.
    std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    class EditorUIMenuTest : public ::testing::Test, protected Model::HeadlessMenuScene
    {
    protected:
        // These three hide the scene's functions of the same names and turn their bool results
        // into fatal failures. Such a failure returns from the wrapper alone, so the test body
        // still goes on to its next statement.
        void MakeMenu(int mode) { ASSERT_TRUE(HeadlessMenuScene::MakeMenu(mode)); }
        void OpenEditor() { ASSERT_TRUE(HeadlessMenuScene::OpenEditor()); }
        void Type(const std::string& windowName, const std::string& label, const std::string& text)
        {
            ASSERT_TRUE(HeadlessMenuScene::Type(windowName, label, text)) << label;
        }
    };
}

TEST_F(EditorUIMenuTest, OpensOnlyWithLeftShiftAndMenuKeyWhileTheGameIsInFront)
{
    MakeMenu(2);
    struct Case
    {
        const char* what;
        std::initializer_list<int> keys;
        void* foreground;
        bool opens;
    };
    // The case that opens the menu has to stay last: nothing closes the menu between cases, so one
    // placed after it would find the menu open whatever its own keys did.
    const Case cases[] = {
        {"MenuKey alone", {0x2D}, &game, false},
        {"Left Shift alone", {Menu::kKeyLeftShift}, &game, false},
        {"both, another window in front", {Menu::kKeyLeftShift, 0x2D}, &other, false},
        {"both, the game in front", {Menu::kKeyLeftShift, 0x2D}, &game, true},
    };
    for (const Case& c : cases)
    {
        state.foreground = c.foreground;
        Press(c.keys);
        EXPECT_EQ(menu->IsOpen(), c.opens) << c.what;
    }
    // Internal mode: the cursor shown and the game's input blocked.
    EXPECT_EQ(state.cursorCount, 1);
    // The list records the calls that block or free the input, in order. A single true after four
    // presses shows that the three refused ones never touched the game's input.
    EXPECT_EQ(state.blocks, std::vector<bool>{true});

    Press({Menu::kKeyEscape});
    EXPECT_FALSE(menu->IsOpen()) << "Escape closes";
    EXPECT_EQ(state.blocks, (std::vector<bool>{true, false}));
    EXPECT_EQ(state.cursorCount, 0);

    Press({Menu::kKeyLeftShift, 0x2D});
    ASSERT_TRUE(menu->IsOpen());
    // No key is pressed here: the change of foreground window alone has to close the menu, and the
    // menu must not pull the game back in front afterwards.
    state.foreground = &other; // Alt+Tab
    Frame();
    EXPECT_FALSE(menu->IsOpen()) << "another window in front closes it on the next frame";
    // Internal mode: the menu is the game's window, in front already when
    // it opens; no window is shown or focused from the render thread.
    EXPECT_TRUE(state.focused.empty());
    EXPECT_EQ(state.foreground, &other);
}

TEST_F(EditorUIMenuTest, OverlayModeShowsItsWindowAndClearsAndPresentsEveryFrame)
{
    MakeMenu(1);
    // Starts hidden, so that the check after the key press sees the menu show the window and not a
    // state left from before.
    state.visible[&overlay] = false;
    Frames(3);
    // Counted before any key press, while the number of frames is known exactly: three frames,
    // three clears and three presents.
    EXPECT_EQ(state.clears, 3) << "closed, the overlay is still cleared and presented";
    EXPECT_EQ(state.presents, 3);
    Press({Menu::kKeyLeftShift, 0x2D});
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_TRUE(state.visible[&overlay]);
    EXPECT_EQ(state.foreground, &overlay);
    EXPECT_TRUE(state.blocks.empty()) << "the overlay takes the input itself";
    Press({Menu::kKeyEscape});
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_FALSE(state.visible[&overlay]);
    // Opening put the overlay in front, so closing has to hand the foreground back to the game as
    // well as hide the window.
    EXPECT_EQ(state.foreground, &game);
}

TEST_F(EditorUIMenuTest, MessagesAreConsumedOnlyWhileOpenAndWanted)
{
    MakeMenu(2);
    const unsigned kMouseMove = 0x0200, kKeyDown = 0x0100, kDoubleClick = 0x0203, kHorizontalWheel = 0x020E;
    Frame();
    for (unsigned m : {kMouseMove, kKeyDown, kDoubleClick})
        EXPECT_EQ(menu->HandleMessage(&game, m, 0, 0), 0) << "closed: " << m;

    OpenEditor();
    ASSERT_TRUE(ChooseMenu("View", "General"));
    const Model::DrawnItem* panel = Model::FindDrawnItem("[GENERAL]", "Close");
    ASSERT_NE(panel, nullptr);
    // The pointer rests on the middle of the Close button without a click. Dear ImGui works out
    // whether it wants the mouse from the windows of earlier frames, so frames have to run before
    // a message is handed over.
    state.mouseX = panel->CentreX();
    state.mouseY = panel->CentreY();
    Frames(2);
    EXPECT_EQ(menu->HandleMessage(&game, kMouseMove, 0, 0), 1) << "the mouse over a panel";
    // The pointer is still over the panel and the menu still open, yet these two messages go on to
    // the game: being open does not consume every mouse message.
    EXPECT_EQ(menu->HandleMessage(&game, kDoubleClick, 0, 0), 0);
    EXPECT_EQ(menu->HandleMessage(&game, kHorizontalWheel, 0, 0), 0);

    // Closed again, whatever the library last wanted.
    Press({Menu::kKeyEscape});
    EXPECT_EQ(menu->HandleMessage(&game, kMouseMove, 0, 0), 0);
    EXPECT_EQ(menu->HandleMessage(&game, kKeyDown, 0, 0), 0);
}

TEST_F(EditorUIMenuTest, TogglesFlipTheirSettingAndRunTheirActionInTheSameFrame)
{
    MakeMenu(2);
    OpenEditor();
    ASSERT_TRUE(ChooseMenu("View", "General"));
    // The starting values are kept and compared for a change, so the test holds whichever way the
    // settings file has these toggles.
    const bool body = config.bEnableBody, arms = config.bEnableThirdPersonArms, head = config.bEnableHead;
    ASSERT_TRUE(Click("[GENERAL]", "EnableBody"));
    EXPECT_NE(config.bEnableBody, body);
    EXPECT_EQ(requests.body, 1);
    ASSERT_TRUE(Click("[GENERAL]", "EnableThirdPersonArms"));
    EXPECT_NE(config.bEnableThirdPersonArms, arms);
    EXPECT_EQ(requests.arms, 1);
    ASSERT_TRUE(Click("[GENERAL]", "EnableHead"));
    EXPECT_NE(config.bEnableHead, head);
    // One request for the body and one for the arms make 2; the sum would grow if the head's
    // toggle asked for either.
    EXPECT_EQ(requests.body + requests.arms, 2) << "a plain toggle asks nothing of the controller";

    // Greyed for ever: no click reaches them.
    const bool console = config.bEnableBodyConsole;
    // Click succeeds on a greyed item too, since it tells that the item was found and clicked, not
    // that anything came of it. The setting's value is what shows the click was ignored.
    ASSERT_TRUE(Click("[GENERAL]", "EnableBodyConsole"));
    EXPECT_EQ(config.bEnableBodyConsole, console);

    ASSERT_TRUE(ChooseMenu("Help", "Reset State"));
    EXPECT_EQ(requests.resets, 1);
    EXPECT_TRUE(requests.lastFull);
}

TEST_F(EditorUIMenuTest, SlidersClampTypedValuesToTheirRange)
{
    MakeMenu(2);
    OpenEditor();
    ASSERT_TRUE(ChooseMenu("View", "General"));
    // The slider's range is -500 to 500: 900 ends at 500 and -9000 at -500, while -12.5 lies
    // inside and is kept as typed. The value in the middle also moves the setting off the upper
    // limit before the lower one is tried.
    Type("[GENERAL]", "##BodyHeightOffset", "900");
    EXPECT_FLOAT_EQ(config.fBodyHeightOffset, 500.0f);
    Type("[GENERAL]", "##BodyHeightOffset", "-12.5");
    EXPECT_FLOAT_EQ(config.fBodyHeightOffset, -12.5f);
    Type("[GENERAL]", "##BodyHeightOffset", "-9000");
    EXPECT_FLOAT_EQ(config.fBodyHeightOffset, -500.0f);
}

TEST_F(EditorUIMenuTest, GreyedRowsFollowTheirToggleAndIgnoreInput)
{
    MakeMenu(2);
    // Set before the editor opens, so its first frame already draws from them. Walk is off and Run
    // is on, which shows that a headbob row follows its own toggle and not one for the whole
    // panel.
    config.bEnableFOVOverride = false;
    config.bSmoothAnimationTransitions = false;
    config.bEnableHeadBobPositionWalk = false;
    config.bEnableHeadBobPositionRun = true;
    OpenEditor();

    // One panel at a time, so that no other window covers what is clicked.
    struct Case
    {
        const char* window;
        const char* label;
        bool disabled;
    };
    // The panels pair greyed rows with live ones, so neither a panel greyed as a whole nor one
    // that greys nothing would pass. In [FOV] the hands' slider stays live while the override is
    // off.
    const struct
    {
        const char* view;
        const char* window;
        Menu::PanelId id;
        std::vector<Case> cells;
    } panels[] = {
        {"Fixes", "[FIXES]", Menu::PanelId::Fixes,
         {{"[FIXES]", "##ControllerBuffer1st", true}, {"[FIXES]", "##ControllerBuffer3rd", false}}},
        {"Headbob", "[HEADBOB]", Menu::PanelId::Headbob,
         {{"[HEADBOB]", "##HeadBobRotationWalk", true}, {"[HEADBOB]", "##HeadBobRotationRun", false}}},
        {"FOV", "[FOV]", Menu::PanelId::FOV,
         {{"[FOV]", "##FOVFirstPersonHands", false},
          {"[FOV]", "##FOVFirstPerson", true},
          {"[FOV]", "##FOVDragonTransition", true}}},
    };
    for (const auto& panel : panels)
    {
        ASSERT_TRUE(ChooseMenu("View", panel.view)) << panel.view;
        for (const Case& c : panel.cells)
        {
            const Model::DrawnItem* item = Model::FindDrawnItem(c.window, c.label);
            ASSERT_NE(item, nullptr) << c.label;
            EXPECT_EQ(item->disabled, c.disabled) << c.label;
        }
        // [FOV] is last and stays open, because the rest of the test clicks and types in it.
        if (panel.id != Menu::PanelId::FOV)
        {
            ASSERT_TRUE(Click(panel.window, "Close"));
            EXPECT_FALSE(menu->PanelFlag(panel.id));
        }
    }
    const float fov = config.fFOVFirstPerson;
    ASSERT_TRUE(Click("[FOV]", "##FOVFirstPerson"));
    Type("[FOV]", "##FOVFirstPerson", "90");
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, fov) << "a greyed slider takes no input";
    Type("[FOV]", "##FOVFirstPersonHands", "70");
    EXPECT_FLOAT_EQ(config.fFOVFirstPersonHands, 70.0f);

    // The override switched on: the same frame draws its block enabled.
    ASSERT_TRUE(Click("[FOV]", "EnableFOVOverride"));
    EXPECT_TRUE(config.bEnableFOVOverride);
    // Looked up again after the click, because the greyed state belongs to the frame that was
    // drawn. The slider then takes input and clamps it: 300 becomes 165.
    EXPECT_FALSE(Model::FindDrawnItem("[FOV]", "##FOVFirstPerson")->disabled);
    Type("[FOV]", "##FOVFirstPerson", "300");
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 165.0f);
}

TEST_F(EditorUIMenuTest, ModuleDataShowsStartUpValuesAndTakesNoInput)
{
    MakeMenu(2);
    OpenEditor();
    ASSERT_TRUE(ChooseMenu("View", "Module Data"));
    Frame();
    const auto labels = Model::DrawnLabels("[MODULE DATA]");
    int boxes = 0;
    // A label that starts with ## is hidden text in Dear ImGui, and here it marks a text box.
    // Counting them keeps the loop from passing when the panel draws no box at all.
    for (const std::string& label : labels)
    {
        if (label.rfind("##", 0) != 0)
            continue;
        ++boxes;
        EXPECT_TRUE(Model::FindDrawnItem("[MODULE DATA]", label)->disabled) << label;
    }
    EXPECT_EQ(boxes, 6) << "five text boxes and MenuKey's";
    EXPECT_EQ(Menu::FormatMenuKey(45), "0x2D");
    EXPECT_EQ(Menu::FormatMenuKey(0x7FFFFFFF), "0x7FFFFFFF");

    // The typed texts differ from the values in the record, so input that got through would show
    // in the comparisons below.
    const std::string name = config.ApplicationName;
    const float fontSize = config.MenuFontSize;
    Type("[MODULE DATA]", "##ApplicationName", "x");
    Type("[MODULE DATA]", "##MenuKey", "0x41");
    // The number boxes' step buttons (the last drawn is MenuFontSize's).
    ASSERT_TRUE(Click("[MODULE DATA]", "+"));
    EXPECT_TRUE(Model::FindDrawnItem("[MODULE DATA]", "+")->disabled);
    EXPECT_EQ(config.ApplicationName, name);
    EXPECT_EQ(config.MenuKey, 0x2D);
    EXPECT_FLOAT_EQ(config.MenuFontSize, fontSize);
}

TEST_F(EditorUIMenuTest, CtrlSHeldSavesOnceUntilTheWindowIsDismissed)
{
    MakeMenu(2);
    OpenEditor();
    ASSERT_TRUE(ChooseMenu("View", "Camera"));
    Type("[CAMERA]", "##CameraPosZ", "12.5");
    // Read after the edit and before the save: typing in a slider does not touch the file, so this
    // is still the old text.
    const std::string before = ReadFile(config.m_ConfigFile);
    // The keys stay down for 20 frames. A save that ran on each frame with the keys down would
    // count far more than one.
    Press({Menu::kKeyControl, Menu::kKeyS}, 20);
    ASSERT_TRUE(FinishFileWork());
    EXPECT_EQ(menu->Saves(), 1);
    EXPECT_TRUE(menu->ShowSaved());
    EXPECT_FALSE(menu->SaveFailed());
    // Only the edited key's line changed; comments and layout are kept (the
    // save writes CR LF line ends, whatever the file had).
    const auto split = [](std::string text) {
        // Without the CR characters, a file with LF ends and the saved one with CR LF compare line
        // by line. The text after the last newline is pushed too, even when empty, so a lost or
        // added final line end changes the count of lines.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        std::vector<std::string> lines;
        std::size_t at = 0;
        for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        lines.push_back(text.substr(at));
        return lines;
    };
    const auto oldLines = split(before), newLines = split(ReadFile(config.m_ConfigFile));
    // Has to be fatal: the loop below uses one index for both lists, and a line added or lost
    // would pair unrelated lines.
    ASSERT_EQ(oldLines.size(), newLines.size());
    // A changed line is a camera key's, written in the save's own number
    // form ("%f"); only the edited one holds another value.
    int changedValues = 0;
    for (std::size_t i = 0; i < oldLines.size(); ++i)
    {
        if (oldLines[i] == newLines[i])
            continue;
        // A line without an equals sign gives the whole line as its key. That matches no setting,
        // so a changed comment or section header fails at the assertion below.
        const std::string key = newLines[i].substr(0, newLines[i].find('='));
        const SettingInfo* info = nullptr;
        for (const SettingInfo& setting : kCameraSettings)
            if (key == setting.key)
                info = &setting;
        ASSERT_NE(info, nullptr) << "not a camera key: " << newLines[i];
        // The old line at the same place must hold the same key, so the numbers compared next
        // belong to one setting and a moved key is noticed.
        ASSERT_EQ(oldLines[i].substr(0, key.size() + 1), key + "=");
        // Compared as numbers, so 12.5 rewritten as 12.500000 counts as a new form and not as a
        // new value.
        if (std::stof(oldLines[i].substr(key.size() + 1)) != std::stof(newLines[i].substr(key.size() + 1)))
        {
            ++changedValues;
            EXPECT_EQ(newLines[i], "fCameraPosZ=12.500000");
        }
    }
    EXPECT_EQ(changedValues, 1);
    const std::string savedWindow = "Lorvane AE Editor###SettingsSaved";
    ASSERT_TRUE(Click(savedWindow, "OK"));
    EXPECT_FALSE(menu->ShowSaved());
    Press({Menu::kKeyControl, Menu::kKeyS}, 3);
    ASSERT_TRUE(FinishFileWork());
    EXPECT_EQ(menu->Saves(), 2);

    // A save that fails says so instead.
    ASSERT_TRUE(Click(savedWindow, "OK"));
    // The folder missing was not created by this test, so the save has no place to write to. The
    // counter still goes to 3 because it counts attempts, failed ones included.
    config.m_ConfigFile = folder.Path() + "missing/LorvaneAE.ini";
    ASSERT_TRUE(ChooseMenu("File", "Save Config"));
    ASSERT_TRUE(FinishFileWork());
    EXPECT_EQ(menu->Saves(), 3);
    EXPECT_TRUE(menu->ShowSaved());
    EXPECT_TRUE(menu->SaveFailed());
}

TEST_F(EditorUIMenuTest, CloseAndReopenKeepThePanelsAndClearTheToolWindows)
{
    MakeMenu(2);
    OpenEditor();
    ASSERT_TRUE(ChooseMenu("View", "Events"));
    ASSERT_TRUE(ChooseMenu("Tools", "Metrics/Debugger"));
    ASSERT_TRUE(ChooseMenu("Help", "About Dear ImGui"));
    EXPECT_TRUE(menu->ToolWindowsShown());
    // The result is not asserted, because the item cannot be chosen; the panel's flag tells
    // whether the choice had an effect.
    ChooseMenu("View", "Hide");
    EXPECT_FALSE(menu->PanelFlag(Menu::PanelId::Hide)) << "the Hide panel cannot be chosen";

    ASSERT_TRUE(ChooseMenu("File", "Close"));
    EXPECT_FALSE(menu->IsOpen());
    OpenEditor();
    EXPECT_TRUE(menu->PanelFlag(Menu::PanelId::Events));
    EXPECT_FALSE(menu->ToolWindowsShown());
    EXPECT_TRUE(Model::DrawnWindows().count("[EVENTS]"));

    // A panel's own Close button clears its flag.
    ASSERT_TRUE(Click("[EVENTS]", "Close"));
    EXPECT_FALSE(menu->PanelFlag(Menu::PanelId::Events));
    // The click clears the flag, and one more frame is drawn before looking, since DrawnWindows
    // tells what was drawn and not what is flagged.
    Frame();
    EXPECT_FALSE(Model::DrawnWindows().count("[EVENTS]"));
}

TEST_F(EditorUIMenuTest, EveryPanelDrawsEveryRowAndItsLinesAreLogged)
{
    MakeMenu(2);
    EXPECT_FALSE(menu->Load()) << "a loaded menu refuses a second load";
    OpenEditor();
    for (const Menu::Panel& panel : Menu::Panels())
        menu->PanelFlag(panel.id) = true;
    menu->SetShowTool(0, true);
    menu->SetShowTool(4, true);
    Frames(2);
    // A widget's hidden label is ## and its key without a leading f: fCameraPosZ gives
    // ##CameraPosZ, while MenuKey keeps its whole name. Toggles are left out because they are
    // drawn under a plain label such as EnableBody. An empty cell has a null key and is skipped.
    for (const Menu::Panel& panel : Menu::Panels())
        for (std::size_t i = 0; i < panel.rowCount; ++i)
            for (const Menu::Cell* cell : {&panel.rows[i].left, &panel.rows[i].right})
                // (The number boxes register no label of their own.)
                if (cell->key && cell->widget != Menu::Widget::Toggle && cell->widget != Menu::Widget::IntInput &&
                    cell->widget != Menu::Widget::FloatInput)
                    EXPECT_NE(Model::FindDrawnItem(panel.title, std::string("##") + (cell->key[0] == 'f'
                                                                                          ? cell->key + 1
                                                                                          : cell->key)),
                              nullptr)
                        << panel.title << " " << cell->key;
    // Destroyed before the log is read, because the Unloaded line and the backend's shutdown come
    // from the destructor. The menu cannot be used after this line.
    menu.reset();
    const auto lines = LogLines();
    const std::vector<std::string> expected = {
        "[T] UIMenu Loading...", "[T]   m_ImGuiFile:\t\t\t" + folder.Path() + "editorconfig.ini",
        "[T]   m_MenuKey:\t\t\t0x2D", "[T] UIMenu Loaded.", "[T]   UIMenu Unloaded."};
    // Other parts may log too, so the lines are filtered first; the comparison then fixes the
    // menu's own lines and their order.
    std::vector<std::string> menuLines;
    for (const std::string& line : lines)
        if (line.find("UIMenu") != std::string::npos || line.find("m_ImGuiFile") != std::string::npos ||
            line.find("m_MenuKey") != std::string::npos)
            menuLines.push_back(line);
    EXPECT_EQ(menuLines, expected);
    EXPECT_EQ(state.backendShutdowns, 1);
}

TEST_F(EditorUIMenuTest, TitleIsMarkedWhileEditsAreUnsavedAndReloadBringsTheFileBack)
{
    MakeMenu(2);
    OpenEditor();
    EXPECT_FALSE(menu->TitleMarked());
    // Taken before the edit, so the reload can be checked against what the file gave and not
    // against a fixed number.
    const float fromFile = config.fCameraPosZ;
    ASSERT_TRUE(ChooseMenu("View", "Camera"));
    Type("[CAMERA]", "##CameraPosZ", "33");
    EXPECT_TRUE(menu->TitleMarked());
    EXPECT_TRUE(config.m_UnsavedEdits);

    ASSERT_TRUE(ChooseMenu("File", "Reload from File"));
    ASSERT_TRUE(FinishFileWork());
    ASSERT_TRUE(config.HasStagedSettings());
    EXPECT_FLOAT_EQ(config.fCameraPosZ, 33.0f) << "applied by the main thread, not the editor's";
    config.ApplyStagedSettings(); // the main thread's next camera update
    // The mark is worked out while a frame runs, so it still shows the old state until one has
    // followed the values' return.
    Frame();
    EXPECT_FLOAT_EQ(config.fCameraPosZ, fromFile);
    EXPECT_FALSE(menu->TitleMarked());

    // A second edit puts the mark back, so the save is seen to clear it by itself after the reload
    // did.
    Type("[CAMERA]", "##CameraPosZ", "44");
    EXPECT_TRUE(menu->TitleMarked());
    Press({Menu::kKeyControl, Menu::kKeyS});
    ASSERT_TRUE(FinishFileWork());
    Frame();
    EXPECT_FALSE(menu->TitleMarked()) << "saved";
}

TEST_F(EditorUIMenuTest, OpenedAndClosedManyTimesWhileAnotherThreadSendsMessages)
{
    MakeMenu(2);
    std::atomic<bool> done{false};
    // Both counters are written by the sending thread and read by this one, hence the atomics.
    std::atomic<long> consumed{0}, sent{0};
    // The game window's thread: its messages reach the menu through the
    // subclass while the render thread runs the frames.
    std::thread window([&] {
        while (!done)
        {
            // The comparison adds 1 for a message the menu consumed and 0 for one it let through.
            // The counter sent goes up after both messages of a round, so a new count means a
            // round is complete.
            consumed += menu->HandleMessage(&game, 0x0200, 0, 0) != 0;
            menu->HandleMessage(&game, 0x0100, 0x41, 0);
            ++sent;
        }
    });
    // Ends the sender on every way out, a failed assertion's early return too.
    struct Joiner
    {
        std::atomic<bool>& done;
        std::thread& thread;
        ~Joiner()
        {
            // Destroying a std::thread that is still joinable ends the program. The joiner is
            // declared after the thread, so it is destroyed first and joins it in time; after the
            // normal join at the end, joinable is false and nothing is left to do.
            done = true;
            if (thread.joinable())
                thread.join();
        }
    } joiner{done, window};
    // Waits, by counts and never by time, until the sender has sent `more`
    // messages beyond what it had sent so far.
    auto waitForSender = [&](long more) {
        // The target is relative to the count at the time of the call. A round may already be
        // under way then, so the first new count can belong to messages sent before it.
        const long target = sent.load() + more;
        while (sent.load() < target)
            std::this_thread::yield();
    };

    waitForSender(50); // before the first opening
    for (int i = 0; i < 200; ++i)
    {
        // Near the top edge, where the menu bar is drawn, so the open menu has a reason to want
        // the mouse moves. The position is set before the keys so that the opening frames already
        // see it.
        state.mouseX = 200.0f;
        state.mouseY = 10.0f;
        Press({Menu::kKeyLeftShift, 0x2D});
        Frames(2);
        ASSERT_TRUE(menu->IsOpen()) << i;
        waitForSender(2); // while open: the second began after the opening
        Press({Menu::kKeyEscape});
        ASSERT_FALSE(menu->IsOpen()) << i;
    }
    waitForSender(50); // after the last closing
    // The sender is stopped and joined before the checks, so the counts are final and no message
    // is in flight while they are read.
    done = true;
    window.join();
    EXPECT_GT(consumed.load(), 0) << "some of the mouse moves came while the menu was open";
    EXPECT_EQ(state.cursorCount, 0) << "every open's cursor was taken back";
    // 200 rounds with one block at opening and one release at closing make 400. A doubled or lost
    // call would change the number even if the last state were right.
    EXPECT_EQ(state.blocks.size(), 400u);
    EXPECT_FALSE(state.blocks.back()) << "the game's input came back";
}
