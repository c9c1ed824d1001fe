#include "EngineCode/CoreLibraries/CorePeripherals/Input/MouseCursor.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"

#include <png.h>
#include <SDL.h>

#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* k_File = "EngineCode/CoreLibraries/CorePeripherals/Input/MouseCursor.cpp";
constexpr const char* k_CursorFolder = "Gui/Default/gfx/MousePointers/";

std::atomic<Mouse::Manager::Dispatcher> s_Dispatcher{nullptr};

// ---- libpng, C style ----
// Nothing with a destructor lives inside the setjmp scope below: libpng's error path leaves by
// longjmp, which would skip it. The pixels are plain malloc memory until the scope is left.

struct PngSource
{
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->m_Size - source->m_Offset)
        png_error(png, "truncated");
    std::memcpy(out, source->m_Data + source->m_Offset, count);
    source->m_Offset += count;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

enum DecodeResult
{
    e_DecodeOK,
    e_DecodeFailed,
    e_DecodeBadRowSize,
};

// Decodes into malloc'd RGBA rows (*pixels, freed by the caller). Plain C on purpose.
DecodeResult DecodeToRgba(const uint8_t* data, size_t size, uint8_t** pixels, uint32_t* width, uint32_t* height)
{
    *pixels = nullptr;
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return e_DecodeFailed;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnPngError, &OnPngWarning);
    if (png == nullptr)
        return e_DecodeFailed;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return e_DecodeFailed;
    }
    PngSource source = {data, size, 8};
    uint8_t* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png)))
    {
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return e_DecodeFailed;
    }
    png_set_read_fn(png, &source, &ReadFromMemory);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, Mouse::k_MaxCursorSide, Mouse::k_MaxCursorSide);
    png_read_info(png, info);
    const png_byte colorType = png_get_color_type(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const uint32_t w = png_get_image_width(png, info);
    const uint32_t h = png_get_image_height(png, info);
    const size_t bytesPerRow = png_get_rowbytes(png, info);
    if (bytesPerRow != size_t(w) * 4)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return e_DecodeBadRowSize;
    }
    rows = static_cast<uint8_t*>(std::malloc(bytesPerRow * h));
    if (rows == nullptr)
        png_error(png, "out of memory");
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < h; ++y)
            png_read_row(png, rows + size_t(y) * bytesPerRow, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *pixels = rows;
    *width = w;
    *height = h;
    return e_DecodeOK;
}
} // namespace

namespace Mouse
{
bool DecodePng(const uint8_t* data, size_t size, CursorImage& image)
{
    image = CursorImage();
    uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    const DecodeResult result = DecodeToRgba(data, size, &pixels, &width, &height);
    if (result == e_DecodeBadRowSize)
        HandleAssert("byteIndex == bytesPerRow", k_File, __LINE__, e_AssertSilent);
    if (result != e_DecodeOK)
        return false;
    image.m_Width = width;
    image.m_Height = height;
    image.m_Pixels.assign(pixels, pixels + size_t(width) * height * 4);
    std::free(pixels);
    return true;
}

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(Manager, Mouse::Manager);

const std::vector<Manager::CursorFile>& Manager::GetCursorFiles()
{
    static const std::vector<CursorFile> s_Files = {
        {1, "mousepointer_default.cur", 0, 0},
        {2, "mousepointers_horizontal_resize.cur", 16, 16},
        {3, "mousepointer_vertical_resize.cur", 16, 16},
        {4, "mousepointer_diagonal_resize_2.cur", 16, 16},
        {5, "mousepointer_diagonal_resize_1.cur", 16, 16},
        {6, "mousepointer_move_gui_component.cur", 0, 0},
        {7, "mousepointers_crosshair.cur", 16, 16},
        {8, "mousepointer_open.cur", 16, 16},
        {9, "mousepointer_open_grey.cur", 16, 16},
        {10, "mousepointer_pickup.cur", 16, 16},
        {11, "mousepointer_cast_friendly.cur", 0, 0},
        {12, "mousepointer_cast_hostile.cur", 0, 0},
        {13, "mousepointer_fight.cur", 0, 0},
        {14, "mousepointer_speak.cur", 14, 14},
        {30, "mousepointer_speak_grey.cur", 14, 14},
        {15, "mousepointer_loot.cur", 16, 16},
        {16, "mousepointer_default.cur", 16, 16},
        {17, "mousepointer_pickpocket.cur", 16, 16},
        {18, "mousepointer_build.cur", 16, 16},
        {19, "mousepointer_build_grey.cur", 16, 16},
        {20, "mousepointer_npc_vendor.cur", 16, 16},
        {21, "mousepointer_npc_vendor_grey.cur", 16, 16},
        {22, "mousepointer_mount.cur", 16, 16},
        {23, "mousepointer_cant_mount.cur", 16, 16},
        {24, "mousepointer_loot_grey.cur", 16, 16},
        {25, "mousepointer_break.cur", 16, 16},
        {31, "mousepointer_break.cur", 16, 16},
        {26, "mousepointer_inspect.cur", 16, 16},
        {27, "mousepointer_inspect_grey.cur", 16, 16},
        {28, "mousepointer_ghost.cur", 16, 16},
        {29, "mousepointer_ghost_grey.cur", 16, 16},
    };
    return s_Files;
}

void Manager::SetDispatcher(Dispatcher dispatcher)
{
    s_Dispatcher.store(dispatcher, std::memory_order_release);
}

void Manager::Dispatch(std::function<void()> work)
{
    if (Dispatcher dispatcher = s_Dispatcher.load(std::memory_order_acquire))
        dispatcher(std::move(work));
    else
        work();
}

bool Manager::LoadImage(const char* fileName, CursorImage& image)
{
    std::string path = std::string(k_CursorFolder) + fileName;
    char resolved[1024];
    if (IOFile::ResolvePath(resolved, sizeof(resolved), path.c_str(), 0))
        path = resolved;
    if (path.size() >= 5)
        path.replace(path.size() - 4, 4, ".png");
    IOBuffer file;
    if (!file.LoadFile(path.c_str(), e_IOLiteralPath))
        return false;
    return DecodePng(file.GetData(), static_cast<size_t>(file.GetSize()), image);
}

Manager::Manager()
{
    for (const CursorFile& entry : GetCursorFiles())
    {
        auto image = std::make_shared<CursorImage>();
        if (!LoadImage(entry.m_FileName, *image))
            image.reset();
        const int32_t slot = entry.m_Slot;
        const int32_t hotX = entry.m_HotSpotX;
        const int32_t hotY = entry.m_HotSpotY;
        Dispatch(
            [this, slot, hotX, hotY, image]
            {
                FreeSlot(slot);
                if (!image)
                    return;
                SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(image->m_Pixels.data(), int(image->m_Width),
                                                                int(image->m_Height), 32, int(image->m_Width * 4),
                                                                0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u);
                if (surface == nullptr)
                    return;
                m_Slots[slot] = SDL_CreateColorCursor(surface, hotX, hotY);
                SDL_FreeSurface(surface);
            });
    }
    SetCursor(1);
}

Manager::~Manager()
{
    // Runs at process end, after the window thread: no work may be handed to it any more. Once
    // SDL's video is shut down it has freed every cursor itself, so nothing is left to free.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    for (int32_t slot = 1; slot < k_SlotCount; ++slot)
        FreeSlot(slot);
}

Manager& Manager::GetInstance()
{
    Manager& manager = ServiceManager::GetService<Manager>();
    if (!GetServiceHolder().m_Initialized)
        HandleAssert("m_Initialized", k_File, __LINE__, e_AssertSilent);
    return manager;
}

void Manager::FreeSlot(int32_t slot)
{
    if (m_Slots[slot] != nullptr)
    {
        SDL_FreeCursor(m_Slots[slot]);
        m_Slots[slot] = nullptr;
    }
}

void Manager::SetCursor(int32_t slot)
{
    if (slot < 0 || slot >= k_SlotCount)
        return;
    Dispatch(
        [this, slot]
        {
            m_CurrentSlot = slot;
            SDL_SetCursor(m_Slots[slot]);
        });
}

void Manager::ShowCursor(bool show)
{
    static uint32_t s_Zone = 0;
    ProfilerZone zone(s_Zone, "Mouse::Manager::ShowCursor", CodeName::Main);
    Dispatch(
        [this, show]
        {
            if (show)
            {
                SDL_ShowCursor(SDL_ENABLE);
                SDL_SetCursor(m_Slots[m_CurrentSlot]);
            }
            else
            {
                SDL_ShowCursor(SDL_DISABLE);
            }
        });
}

bool Manager::IsSlotLoaded(int32_t slot) const
{
    return GetSlotCursor(slot) != nullptr;
}

SDL_Cursor* Manager::GetSlotCursor(int32_t slot) const
{
    return slot >= 0 && slot < k_SlotCount ? m_Slots[slot] : nullptr;
}
} // namespace Mouse
