/*
 * Plays a menu session frame by frame, as a player would. The input methods write into the shared
 * HeadlessMenuState, which the platform created in MakeMenu hands to the library at the next
 * Frame, and then look up what that frame drew. MakeMenu has to come before any frame, and an item
 * must have been drawn by the latest frame before Click can find it.
 */
#include "HeadlessMenuScene.h"

#include <filesystem>

#include "base/Log.h"

namespace Model
{
    HeadlessMenuScene::HeadlessMenuScene(bool logToFile) : m_LogToFile(logToFile)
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

    HeadlessMenuScene::~HeadlessMenuScene()
    {
        menu.reset();
        if (m_LogToFile)
            Log::Close();
    }

    bool HeadlessMenuScene::MakeMenu(int mode)
    {
        config.MenuMode = mode;
        window = mode == 1 ? static_cast<void*>(&overlay) : static_cast<void*>(&game);
        menu = std::make_unique<Menu::UIMenu>(window, std::make_unique<HeadlessMenuPlatform>(state), config, requests);
        return menu->Load();
    }

    void HeadlessMenuScene::Frame()
    {
        menu->NewFrame();
        menu->Update();
        menu->Render();
    }

    void HeadlessMenuScene::Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }

    void HeadlessMenuScene::Press(std::initializer_list<int> keys, int frames)
    {
        state.held = keys;
        Frames(frames);
        state.held.clear();
    }

    bool HeadlessMenuScene::OpenEditor()
    {
        Press({Menu::kKeyLeftShift, static_cast<int>(menu->MenuKey())});
        if (!menu->IsOpen())
            return false;
        Frame();
        return true;
    }

    bool HeadlessMenuScene::Click(const std::string& windowName, const std::string& label)
    {
        const DrawnItem* item = FindDrawnItem(windowName, label);
        if (!item)
            return false;
        // Both coordinates are taken before the next Frame, because that frame empties the
        // registry `item` points into.
        state.mouseX = item->CentreX();
        state.mouseY = item->CentreY();
        // The pointer rests on the item for one frame before the press, so the library already
        // sees it hovered when the button goes down; the release then needs a frame of its own.
        Frame();
        state.mouseDown = true;
        Frame();
        state.mouseDown = false;
        Frame();
        return true;
    }

    bool HeadlessMenuScene::ChooseMenu(const std::string& menuName, const std::string& item)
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
