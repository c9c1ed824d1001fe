#pragma once
// The keyboard-display kit: the small monochrome display of some gaming keyboards, driven through
// pages of text and progress-bar controls. The client only calls this layer.
//
// Narrow interface: no display driver exists on this platform. CEzLcd::Create gives the null
// display unless a factory is installed (tests install a recording one). The null display logs
// once per process, at its first initialisation, that the keyboard display is not there, and
// refuses to initialise; every other operation does nothing and it never reports a connection.
//
// Ownership: Create hands the caller the one owner of the new display object.
// Threads: one display object belongs to the thread that created it (the frame thread); the
// factory is set before any display is created.

#include <cstdint>
#include <memory>

class CEzLcd
{
public:
    enum class TextSize : int32_t
    {
        Small = 0,
        Medium = 1,
        Large = 2,
    };

    enum class Alignment : int32_t
    {
        Left = 0,
        Centre = 1,
        Right = 2,
    };

    // A control of one page; k_NoControl when the display could not add it.
    using Control = int32_t;
    static constexpr Control k_NoControl = -1;

    using Factory = std::unique_ptr<CEzLcd> (*)();

    virtual ~CEzLcd() = default;

    // A new, uninitialised display object from the installed factory, else the null display.
    static std::unique_ptr<CEzLcd> Create();
    // Installs `factory` (null restores the null display).
    static void SetFactory(Factory factory);

    // Opens the display for the application `name` with a display of width × height pixels;
    // false when no display can be opened.
    virtual bool Initialize(const char* name, int32_t width, int32_t height) = 0;
    // Adds a page after the existing ones; its index is the page count minus one.
    virtual bool AddNewPage() = 0;
    virtual int32_t GetPageCount() = 0;
    // Controls added and changed from now on belong to `page`.
    virtual void ModifyControlsOnPage(int32_t page) = 0;
    // A text control `width` pixels wide on the page being changed.
    virtual Control AddText(TextSize size, Alignment alignment, int32_t width) = 0;
    // A progress bar (0 to 100 percent) on the page being changed.
    virtual Control AddProgressBar() = 0;
    virtual void SetOrigin(Control control, int32_t x, int32_t y) = 0;
    virtual void SetText(Control control, const char* text) = 0;
    virtual void SetProgressBarPosition(Control control, float percent) = 0;
    virtual void ShowPage(int32_t page) = 0;
    // Asks the display to show this application in front of the others.
    virtual void SetAsForeground(bool foreground) = 0;
    // Draws the shown page on the display.
    virtual void Update() = 0;
    // True while a keyboard display is attached and open.
    virtual bool IsConnected() = 0;
};
