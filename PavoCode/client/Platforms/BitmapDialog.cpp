#include "PavoCode/client/Platforms/BitmapDialog.h"

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include <SDL.h>

namespace bitmapdialog
{
namespace
{
bool IsUnder(const Element& element, const Pointer& pointer)
{
    return pointer.m_X >= element.m_X && pointer.m_X < element.m_X + element.m_Width && pointer.m_Y >= element.m_Y &&
           pointer.m_Y < element.m_Y + element.m_Height;
}

SDL_Surface* LoadBitmap(const std::string& name)
{
    if (name.empty())
        return nullptr;
    char path[1024];
    if (!IOFile::ResolvePath(path, sizeof(path), name.c_str(), 0))
        return nullptr;
    return SDL_LoadBMP_RW(SDL_RWFromFile(path, "rb"), 1);
}
} // namespace

ElementState ComputeState(const Element& element, const Pointer& pointer, const bool hasBitmap[3])
{
    if (element.m_Kind != e_Button || !IsUnder(element, pointer))
        return e_Normal;
    if (pointer.m_bPressed)
        return hasBitmap[e_Pressed] ? e_Pressed : e_Normal;
    return hasBitmap[e_Over] ? e_Over : e_Normal;
}

int32_t UpdateStates(Dialog& dialog, const Pointer& pointer, const std::vector<bool>& loaded)
{
    int32_t result = -1;
    for (size_t i = 0; i < dialog.m_Elements.size(); ++i)
    {
        Element& element = dialog.m_Elements[i];
        const bool hasBitmap[3] = {loaded.size() > i * 3 && loaded[i * 3],
                                   loaded.size() > i * 3 + 1 && loaded[i * 3 + 1],
                                   loaded.size() > i * 3 + 2 && loaded[i * 3 + 2]};
        const ElementState state = ComputeState(element, pointer, hasBitmap);
        if (state == element.m_State)
            continue;
        if (element.m_State == e_Pressed && state == e_Over)
            result = element.m_Id;
        element.m_State = state;
    }
    return result;
}

Dialog MakeUnsupportedHardwareDialog()
{
    Dialog dialog;
    dialog.m_Title = "Unsupported hardware";
    dialog.m_Width = 640;
    dialog.m_Height = 360;
    Element picture;
    picture.m_Id = 0;
    picture.m_Kind = e_Picture;
    picture.m_Bitmaps[0] = "Gui/UnsupportedHardware/spec_fail_screen.bmp";
    picture.m_Width = 640;
    picture.m_Height = 360;
    Element close;
    close.m_Id = 1;
    close.m_Kind = e_Button;
    close.m_Bitmaps[0] = "Gui/UnsupportedHardware/x_up.bmp";
    close.m_Bitmaps[1] = "Gui/UnsupportedHardware/x_over.bmp";
    close.m_Bitmaps[2] = "Gui/UnsupportedHardware/x_down.bmp";
    close.m_X = 603;
    close.m_Y = 5;
    close.m_Width = 32;
    close.m_Height = 32;
    dialog.m_Elements = {picture, close};
    return dialog;
}

int32_t RunBitmapDialog(Dialog& dialog)
{
    SDL_Window* window =
        SDL_CreateWindow(dialog.m_Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, dialog.m_Width,
                         dialog.m_Height, SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr)
        return -1;
    // Three surfaces per element: normal, over, pressed.
    std::vector<SDL_Surface*> surfaces(dialog.m_Elements.size() * 3, nullptr);
    std::vector<bool> loaded(surfaces.size(), false);
    for (size_t i = 0; i < dialog.m_Elements.size(); ++i)
    {
        Element& element = dialog.m_Elements[i];
        if (element.m_Kind == e_Picture || element.m_Kind == e_Button)
        {
            for (size_t state = 0; state < 3; ++state)
            {
                surfaces[i * 3 + state] = LoadBitmap(element.m_Bitmaps[state]);
                loaded[i * 3 + state] = surfaces[i * 3 + state] != nullptr;
            }
        }
        element.m_State = e_Undrawn;
    }

    Pointer pointer;
    int32_t result = -1;
    bool closed = false;
    while (result < 0 && !closed)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
        {
            if (event.type == SDL_MOUSEMOTION)
            {
                pointer.m_X = event.motion.x;
                pointer.m_Y = event.motion.y;
            }
            else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT)
                pointer.m_bPressed = true;
            else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT)
                pointer.m_bPressed = false;
            // A window that is closed (or a quit request) ends the dialog without a click, so the
            // loop can never keep a closed window's thread for ever.
            else if (event.type == SDL_QUIT ||
                     (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
                closed = true;
        }
        std::vector<ElementState> before;
        for (const Element& element : dialog.m_Elements)
            before.push_back(element.m_State);
        result = UpdateStates(dialog, pointer, loaded);
        SDL_Surface* target = SDL_GetWindowSurface(window);
        for (size_t i = 0; i < dialog.m_Elements.size() && target != nullptr; ++i)
        {
            const Element& element = dialog.m_Elements[i];
            if (element.m_State == before[i] || element.m_State > e_Pressed)
                continue;
            if (SDL_Surface* bitmap = surfaces[i * 3 + size_t(element.m_State)])
            {
                SDL_Rect area{element.m_X, element.m_Y, element.m_Width, element.m_Height};
                SDL_BlitSurface(bitmap, nullptr, target, &area);
            }
        }
        SDL_UpdateWindowSurface(window);
    }

    for (SDL_Surface* surface : surfaces)
    {
        if (surface != nullptr)
            SDL_FreeSurface(surface);
    }
    SDL_DestroyWindow(window);
    return result;
}
} // namespace bitmapdialog
