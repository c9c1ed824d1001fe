#pragma once
// The client's hardware mouse cursors: 31 colour cursors made from PNG images of the GUI data
// (their names end in ".cur" but the files read are the ".png" beside them), one of which is
// current, and the show/hide switch. The window system (SDL) draws the cursor.
//
// Mouse::Manager is a service in static storage, created on first use in the global service
// context; creation decodes every image (libpng) and the cursors are made, set and freed through
// the pump dispatcher, because every SDL cursor call belongs to the window thread. The platform
// installs a dispatcher that hands the work to its pump thread; without one the work runs at once
// on the calling thread (tests, tools).
//
// Threads: SetCursor and ShowCursor come from the thread that executes the render commands;
// the slots and the current index are touched only inside dispatched work, so the queries are
// for the pump thread (or any thread while no dispatcher is installed).

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Cursor;

namespace Mouse
{
// Decoded pixels: 4 bytes per pixel, R G B A, rows top to bottom.
struct CursorImage
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    std::vector<uint8_t> m_Pixels;
};

// Decodes a whole PNG file image to RGBA with the cursor transforms (palette to RGB, grey below
// 8 bits to 8, a transparency chunk to alpha, 16-bit channels cut to 8, grey to RGB, opaque
// alpha added after the colour bytes). False on a bad signature, a decoding error, a row that is
// not four bytes per pixel, or a side above k_MaxCursorSide.
bool DecodePng(const uint8_t* data, size_t size, CursorImage& image);
constexpr uint32_t k_MaxCursorSide = 4096;

class Manager
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(Manager)

public:
    static constexpr int32_t k_SlotCount = 32;
    // Runs `work` on the window thread.
    using Dispatcher = void (*)(std::function<void()> work);

    struct CursorFile
    {
        int32_t m_Slot;
        const char* m_FileName;
        int32_t m_HotSpotX;
        int32_t m_HotSpotY;
    };
    // The cursor table in loading order.
    static const std::vector<CursorFile>& GetCursorFiles();

    // Loads every cursor and makes slot 1 current.
    Manager();
    // Frees slots 1 to 31.
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // The service (created on first use); asserts when asked outside the global context.
    static Manager& GetInstance();
    // Installs the window thread's dispatcher; null runs the work at once.
    static void SetDispatcher(Dispatcher dispatcher);

    // Makes `slot` current and gives its cursor (null when empty) to the window system.
    void SetCursor(int32_t slot);
    // Shows the cursor and sets the current slot's again, or hides it.
    void ShowCursor(bool show);

    // ---- queries (window thread) ----
    bool IsSlotLoaded(int32_t slot) const;
    SDL_Cursor* GetSlotCursor(int32_t slot) const;
    int32_t GetCurrentSlot() const { return m_CurrentSlot; }

private:
    // Reads and decodes one cursor file; false leaves the image empty.
    static bool LoadImage(const char* fileName, CursorImage& image);
    static void Dispatch(std::function<void()> work);
    void FreeSlot(int32_t slot);

    SDL_Cursor* m_Slots[k_SlotCount] = {};
    int32_t m_CurrentSlot = 1;
};
} // namespace Mouse
