// The headless menu set up as the tests and the benchmark drive it: a
// settings folder with the shipped LorvaneAE.ini read (MenuKey Insert), the
// game's window in front, a menu made on the game's window or on an overlay,
// and the frames, key presses and clicks of a player. Header only: an object
// of the model library can be linked into its other programs (the stand-in
// game, the image maker) for a library function it also holds, and this one
// would bring the headless platform with it.
#pragma once

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessMenu.h"
#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "editor/Menu.h"

namespace Model
{
    // What the menu asks of the camera controller, counted.
    struct CountingRequests final : Menu::ControllerRequests
    {
        int resets = 0, body = 0, arms = 0;
        bool lastFull = false;
        void ResetState(bool full) override
        {
            ++resets;
            lastFull = full;
        }
        void FirstPersonBody() override { ++body; }
        void ThirdPersonArms() override { ++arms; }
    };

    class HeadlessMenuScene
    {
    public:
        // With `logToFile` the log goes to menu.log in the folder (LogPath),
        // from before the settings are read until the scene ends; the
        // console gets no line either way.
        explicit HeadlessMenuScene(bool logToFile = true);
        // The menu goes first, then the log is closed.
        ~HeadlessMenuScene();
        HeadlessMenuScene(const HeadlessMenuScene&) = delete;
        HeadlessMenuScene& operator=(const HeadlessMenuScene&) = delete;

        std::string LogPath() const { return folder.Path() + "menu.log"; }
        // The log's lines so far, each "[dd/mm/yy hh:mm:ss]" head as "[T]"
        // (the log is closed for the reading and opened again after it).
        std::vector<std::string> LogLines();

        // Mode 2 draws on the game's window, mode 1 on an overlay of its own.
        // True when the new menu loaded.
        bool MakeMenu(int mode);
        void Frame();
        void Frames(int n);
        // The keys held for `frames` frames, then let go.
        void Press(std::initializer_list<int> keys, int frames = 1);
        // Left Shift and the menu's MenuKey, then a frame with the menu
        // open; false (and no frame) when it did not open.
        bool OpenEditor();
        // Frames until the menu's file work (a save, a reading of the file)
        // has ended and the menu took its outcome; false after 10 s.
        bool FinishFileWork();
        // Moves onto the item, presses and releases the left button, as a
        // player clicks; false when the last frame drew no such item.
        bool Click(const std::string& windowName, const std::string& label);
        // The item of the menu bar's menu, and two frames for a window it
        // opens (a new window shows from its second frame).
        bool ChooseMenu(const std::string& menuName, const std::string& item);
        // Ctrl+A, then `text` typed, into the box that has the keyboard.
        void TypeIntoFocus(const std::string& text);
        // Ctrl+click on a slider or box, the text typed over what it held,
        // then Enter; false when the last frame drew no such item.
        bool Type(const std::string& windowName, const std::string& label, const std::string& text);
        // The pointer at (x, y) for two frames, as a player holds it over
        // something to read its tooltip.
        void HoverAt(float x, float y);
        // A press and a release of the right button where the pointer is,
        // then three frames for the menu it opens.
        void RightClickHere();
        // The item of whichever pop-up the last frame drew it in, clicked;
        // false when none drew it.
        bool ChoosePopupItem(const std::string& item);

        TestSupport::TempFolder folder;
        ConfigSystem config;
        CountingRequests requests;
        HeadlessMenuState state;
        int game = 0, overlay = 0, other = 0;
        void* window = nullptr;
        std::unique_ptr<Menu::UIMenu> menu;

    private:
        bool m_LogToFile;
    };

    inline HeadlessMenuScene::HeadlessMenuScene(bool logToFile) : m_LogToFile(logToFile)
    {
        if (m_LogToFile)
            Log::Open(LogPath());
        Log::SetPrintLevel(-1);
        config.m_ConfigPath = folder.Path();
        config.m_ConfigFile = folder.Path() + "LorvaneAE.ini";
        std::filesystem::copy_file(TestSupport::SourceDir() + "/dist/LorvaneAE.ini", config.m_ConfigFile);
        config.ReadSettings();
        config.MenuKey = 0x2D;
        state.gameWindow = &game;
        state.foreground = &game;
        state.visible[&game] = true;
    }

    inline HeadlessMenuScene::~HeadlessMenuScene()
    {
        menu.reset();
        if (m_LogToFile)
            Log::Close();
    }

    inline std::vector<std::string> HeadlessMenuScene::LogLines()
    {
        Log::Close();
        std::vector<std::string> lines;
        for (const std::string& line : TestSupport::ReadLogLines(LogPath()))
            lines.push_back(TestSupport::MaskTimestamps(line));
        Log::Open(LogPath());
        return lines;
    }

    inline bool HeadlessMenuScene::MakeMenu(int mode)
    {
        config.MenuMode = mode;
        window = mode == 1 ? static_cast<void*>(&overlay) : static_cast<void*>(&game);
        menu = std::make_unique<Menu::UIMenu>(window, std::make_unique<HeadlessMenuPlatform>(state), config, requests);
        return menu->Load();
    }

    inline void HeadlessMenuScene::Frame()
    {
        menu->NewFrame();
        menu->Update();
        menu->Render();
    }

    inline void HeadlessMenuScene::Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }

    inline void HeadlessMenuScene::Press(std::initializer_list<int> keys, int frames)
    {
        state.held = keys;
        Frames(frames);
        state.held.clear();
    }

    inline bool HeadlessMenuScene::OpenEditor()
    {
        Press({Menu::kKeyLeftShift, static_cast<int>(menu->MenuKey())});
        if (!menu->IsOpen())
            return false;
        Frame();
        return true;
    }

    inline bool HeadlessMenuScene::FinishFileWork()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (menu->FileWorkBusy())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frame();
        }
        return true;
    }

    inline bool HeadlessMenuScene::Click(const std::string& windowName, const std::string& label)
    {
        const DrawnItem* item = FindDrawnItem(windowName, label);
        if (!item)
            return false;
        state.mouseX = item->CentreX();
        state.mouseY = item->CentreY();
        Frame();
        state.mouseDown = true;
        Frame();
        state.mouseDown = false;
        Frame();
        return true;
    }

    inline void HeadlessMenuScene::TypeIntoFocus(const std::string& text)
    {
        state.keysDown = {0x41}; // Ctrl+A: all of the old text
        state.ctrl = true;
        Frame();
        state.ctrl = false;
        state.keysDown.clear();
        state.typed = text;
        Frame();
    }

    inline bool HeadlessMenuScene::Type(const std::string& windowName, const std::string& label,
                                        const std::string& text)
    {
        state.ctrl = true;
        const bool clicked = Click(windowName, label);
        state.ctrl = false;
        if (!clicked)
            return false;
        TypeIntoFocus(text);
        state.keysDown = {0x0D}; // Enter
        Frame();
        state.keysDown.clear();
        Frame();
        return true;
    }

    inline void HeadlessMenuScene::HoverAt(float x, float y)
    {
        state.mouseX = x;
        state.mouseY = y;
        Frames(2);
    }

    inline void HeadlessMenuScene::RightClickHere()
    {
        state.rightDown = true;
        Frame();
        state.rightDown = false;
        Frames(3);
    }

    inline bool HeadlessMenuScene::ChoosePopupItem(const std::string& item)
    {
        for (const std::string& name : DrawnWindows())
            if (name.rfind("##Popup_", 0) == 0 && FindDrawnItem(name, item))
            {
                const bool clicked = Click(name, item);
                Frames(2);
                return clicked;
            }
        return false;
    }

    inline bool HeadlessMenuScene::ChooseMenu(const std::string& menuName, const std::string& item)
    {
        if (!Click("##MainMenuBar", menuName))
            return false;
        for (const std::string& name : DrawnWindows())
            if (name.rfind("##Menu_", 0) == 0 && FindDrawnItem(name, item))
            {
                const bool clicked = Click(name, item);
                Frames(2);
                return clicked;
            }
        return false;
    }
}
