#pragma once
// A small modal window drawn from bitmaps: pictures and buttons, each with up to three bitmaps
// (normal, pointer over, pressed). The "Unsupported hardware" screen is one, shown when the
// graphics device refuses the machine.
//
// A button is clicked when the left button is released over it after it was shown pressed; so a
// press on the button, a move off it and a release elsewhere clicks nothing. A button without an
// over or pressed bitmap never shows that state; without a pressed bitmap it cannot be clicked.
//
// Edit fields (kinds 2 and 3) have no native control here: they keep their initial text.
//
// Thread: RunBitmapDialog creates an SDL window and polls SDL's events, so it runs on the thread
// that owns SDL's video subsystem (the pump thread) and blocks it until a button is clicked or
// the window is closed. The state functions are pure and run anywhere.

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;

namespace bitmapdialog
{
enum ElementKind : int32_t
{
    e_Picture = 0,
    e_Button = 1,
    e_EditLine = 2,
    e_EditMultiLine = 3,
};

enum ElementState : int32_t
{
    e_Normal = 0,
    e_Over = 1,
    e_Pressed = 2,
    // Not drawn yet.
    e_Undrawn = 3,
};

struct Element
{
    int32_t m_Id = 0;
    ElementKind m_Kind = e_Picture;
    // Bitmap file names for the three states on the engine's search paths; empty when absent.
    std::string m_Bitmaps[3];
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    ElementState m_State = e_Undrawn;
    // The initial text of an edit field, and its text once the dialog has closed.
    std::string m_Text;
};

struct Dialog
{
    std::string m_Title;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::vector<Element> m_Elements;
};

// The pointer as the dialog's event loop last saw it.
struct Pointer
{
    int32_t m_X = -1;
    int32_t m_Y = -1;
    bool m_bPressed = false;
};

// The state `element` shows under `pointer`. `hasBitmap` tells which of the three states have a
// bitmap that loaded.
ElementState ComputeState(const Element& element, const Pointer& pointer, const bool hasBitmap[3]);

// Moves every element to its state under `pointer`; answers the id of a button that went from
// pressed to over (released over it), or -1. `loaded` holds three flags per element.
int32_t UpdateStates(Dialog& dialog, const Pointer& pointer, const std::vector<bool>& loaded);

// The window shown when the graphics device refuses the machine: 640 x 360, titled "Unsupported
// hardware", a full-window picture and a close button in the top right corner (id 1).
Dialog MakeUnsupportedHardwareDialog();

// Runs the dialog until a button is clicked (its id) or the window is closed (-1, also when no
// window can be created). Pump thread only.
int32_t RunBitmapDialog(Dialog& dialog);
} // namespace bitmapdialog
