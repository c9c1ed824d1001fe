#include "EngineCode/CoreLibraries/CorePeripherals/Input/MouseCursor.h"

#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>
#include <png.h>
#include <SDL.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A PNG to write: one row of pixels in the file's own sample layout.
struct PngFixture
{
    int colorType;
    int bitDepth;
    bool interlaced;
    std::vector<uint8_t> row; // packed as the file stores it
    std::vector<png_color> palette = {};
    std::vector<uint8_t> paletteAlpha = {}; // tRNS of a palette image
    bool hasTransparentColour = false;
    png_color_16 transparentColour{};
    uint32_t width = 2;
    uint32_t height = 1; // the row repeated
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Writes the fixture with libpng; the rows are written once per interlace pass.
bool WritePngTo(const PngFixture& fixture, std::vector<uint8_t>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, &AppendBytes, &NoFlush);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colorType,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!fixture.palette.empty())
        png_set_PLTE(png, info, fixture.palette.data(), int(fixture.palette.size()));
    if (!fixture.paletteAlpha.empty())
        png_set_tRNS(png, info, fixture.paletteAlpha.data(), int(fixture.paletteAlpha.size()), nullptr);
    if (fixture.hasTransparentColour)
        png_set_tRNS(png, info, nullptr, 0, &fixture.transparentColour);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < fixture.height; ++y)
            png_write_row(png, fixture.row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::vector<uint8_t> WritePng(const PngFixture& fixture)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(WritePngTo(fixture, &bytes));
    return bytes;
}

png_color_16 Colour16(uint16_t red, uint16_t green, uint16_t blue, uint16_t grey)
{
    png_color_16 colour{};
    colour.red = red;
    colour.green = green;
    colour.blue = blue;
    colour.gray = grey;
    return colour;
}

TEST(MouseCursorDecodeTest, EveryColourTypeBecomesRgba)
{
    struct Case
    {
        const char* name;
        PngFixture fixture;
        std::vector<uint8_t> expected; // two RGBA pixels
    };
    PngFixture paletteTransparent{PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1}, {{255, 0, 0}, {0, 0, 255}}, {0}};
    PngFixture palette2Bit{PNG_COLOR_TYPE_PALETTE, 2, false, {0x10}, {{255, 0, 0}, {0, 0, 255}}, {}};
    PngFixture grey1Bit{PNG_COLOR_TYPE_GRAY, 1, false, {0x80}, {}, {}};
    PngFixture grey4Bit{PNG_COLOR_TYPE_GRAY, 4, false, {0xF8}, {}, {}};
    PngFixture grey8Transparent{PNG_COLOR_TYPE_GRAY, 8, false, {10, 20}, {}, {}, true, Colour16(0, 0, 0, 20)};
    PngFixture greyAlpha16{PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, {0x12, 0x34, 0x80, 0x00, 0xFF, 0xFF, 0x00, 0x00}};
    PngFixture rgb8{PNG_COLOR_TYPE_RGB, 8, false, {1, 2, 3, 4, 5, 6}};
    PngFixture rgb16Transparent{PNG_COLOR_TYPE_RGB,
                                16,
                                false,
                                {1, 2, 3, 4, 5, 6, 0xAA, 0, 0xBB, 0, 0xCC, 0},
                                {},
                                {},
                                true,
                                Colour16(0xAA00, 0xBB00, 0xCC00, 0)};
    PngFixture rgba8{PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {1, 2, 3, 4, 5, 6, 7, 8}};
    PngFixture rgbInterlaced{PNG_COLOR_TYPE_RGB, 8, true, {1, 2, 3, 4, 5, 6}};
    const std::vector<Case> cases = {
        {"palette with a transparent colour", paletteTransparent, {255, 0, 0, 0, 0, 0, 255, 255}},
        {"2-bit palette", palette2Bit, {255, 0, 0, 255, 0, 0, 255, 255}},
        {"1-bit grey", grey1Bit, {255, 255, 255, 255, 0, 0, 0, 255}},
        {"4-bit grey", grey4Bit, {255, 255, 255, 255, 136, 136, 136, 255}},
        {"8-bit grey with a transparent grey", grey8Transparent, {10, 10, 10, 255, 20, 20, 20, 0}},
        {"16-bit grey and alpha keep the high bytes", greyAlpha16, {0x12, 0x12, 0x12, 0x80, 255, 255, 255, 0}},
        {"8-bit RGB gets opaque alpha", rgb8, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"16-bit RGB with a transparent colour", rgb16Transparent, {1, 3, 5, 255, 0xAA, 0xBB, 0xCC, 0}},
        {"8-bit RGBA as stored", rgba8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"interlaced RGB", rgbInterlaced, {1, 2, 3, 255, 4, 5, 6, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = WritePng(c.fixture);
        Mouse::CursorImage image;
        ASSERT_TRUE(Mouse::DecodePng(file.data(), file.size(), image));
        EXPECT_EQ(image.m_Width, 2u);
        EXPECT_EQ(image.m_Height, 1u);
        EXPECT_EQ(image.m_Pixels, c.expected);
    }
}

TEST(MouseCursorDecodeTest, BrokenFilesDecodeToNothing)
{
    const std::vector<uint8_t> good = WritePng(PngFixture{PNG_COLOR_TYPE_RGB, 8, false, {1, 2, 3, 4, 5, 6}});
    std::vector<uint8_t> badCrc = good;
    badCrc[29] ^= 0xFF; // inside the header chunk's CRC
    std::vector<uint8_t> badData = good;
    badData[good.size() - 20] ^= 0x55; // inside the compressed pixels
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"cut before the pixels end", std::vector<uint8_t>(good.begin(), good.end() - 16)},
        {"header checksum wrong", badCrc},
        {"pixel data damaged", badData},
    };
    for (const Case& c : cases)
    {
        Mouse::CursorImage image;
        image.m_Width = 7;
        EXPECT_FALSE(Mouse::DecodePng(c.bytes.data(), c.bytes.size(), image)) << c.name;
        EXPECT_TRUE(image.m_Pixels.empty()) << c.name;
        EXPECT_EQ(image.m_Width, 0u) << c.name;
    }
    // Wider than any cursor: refused from the header, before any pixel memory is taken.
    PngFixture wide{PNG_COLOR_TYPE_GRAY, 8, false, std::vector<uint8_t>(Mouse::k_MaxCursorSide + 1, 0)};
    wide.width = Mouse::k_MaxCursorSide + 1;
    const std::vector<uint8_t> wideFile = WritePng(wide);
    Mouse::CursorImage image;
    EXPECT_FALSE(Mouse::DecodePng(wideFile.data(), wideFile.size(), image));
}

// Cursor files in a temporary data folder. Colour cursors need a real window system: the cases
// skip themselves without a display (the suite runs them under a virtual one).
class MouseCursorManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        m_VideoStarted = true;
        const std::string folder = m_Dir.File("Gui/Default/gfx/MousePointers");
        ASSERT_EQ(::mkdir(m_Dir.File("Gui").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(m_Dir.File("Gui/Default").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(m_Dir.File("Gui/Default/gfx").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        // 32 x 32: every hot spot of the table lies inside.
        PngFixture cursor{PNG_COLOR_TYPE_RGB_ALPHA, 8, false, std::vector<uint8_t>(32 * 4, 0x80)};
        cursor.width = 32;
        cursor.height = 32;
        const std::vector<uint8_t> png = WritePng(cursor);
        for (const Mouse::Manager::CursorFile& entry : Mouse::Manager::GetCursorFiles())
        {
            std::string name = entry.m_FileName;
            name.replace(name.size() - 4, 4, ".png");
            FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
            ASSERT_NE(file, nullptr);
            if (name == "mousepointer_fight.png")
                std::fputs("not a picture", file);
            else
                std::fwrite(png.data(), 1, png.size(), file);
            std::fclose(file);
        }
    }
    void TearDown() override
    {
        Mouse::Manager::SetDispatcher(nullptr);
        if (m_VideoStarted)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool m_VideoStarted = false;

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};

TEST_F(MouseCursorManagerTest, ABrokenFileLeavesOnlyItsSlotEmpty)
{
    Mouse::Manager manager;
    EXPECT_FALSE(manager.IsSlotLoaded(0)) << "slot 0 is never loaded";
    for (int32_t slot = 1; slot < Mouse::Manager::k_SlotCount; ++slot)
        EXPECT_EQ(manager.IsSlotLoaded(slot), slot != 13) << "slot " << slot;
    EXPECT_EQ(manager.GetCurrentSlot(), 1);
    EXPECT_EQ(SDL_GetCursor(), manager.GetSlotCursor(1));
    EXPECT_NE(manager.GetSlotCursor(16), manager.GetSlotCursor(1)) << "same image, own cursor";
}

TEST_F(MouseCursorManagerTest, HidingAndShowingRestoresTheCurrentCursor)
{
    Mouse::Manager manager;
    manager.SetCursor(5);
    EXPECT_EQ(manager.GetCurrentSlot(), 5);
    EXPECT_EQ(SDL_GetCursor(), manager.GetSlotCursor(5));
    manager.ShowCursor(false);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    manager.ShowCursor(true);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(SDL_GetCursor(), manager.GetSlotCursor(5));
    manager.SetCursor(32); // outside the table: ignored
    manager.SetCursor(-1);
    EXPECT_EQ(manager.GetCurrentSlot(), 5);
}

std::vector<std::function<void()>> g_PumpWork;
void QueueForPump(std::function<void()> work)
{
    g_PumpWork.push_back(std::move(work));
}

TEST_F(MouseCursorManagerTest, CursorWorkWaitsForTheWindowThread)
{
    g_PumpWork.clear();
    Mouse::Manager::SetDispatcher(&QueueForPump);
    Mouse::Manager manager;
    EXPECT_FALSE(manager.IsSlotLoaded(1)) << "decoded, but made on the window thread";
    manager.SetCursor(7);
    EXPECT_EQ(manager.GetCurrentSlot(), 1);
    // The window thread's turn, in the order the work was handed over.
    for (std::function<void()>& work : g_PumpWork)
        work();
    g_PumpWork.clear();
    EXPECT_TRUE(manager.IsSlotLoaded(1));
    EXPECT_EQ(manager.GetCurrentSlot(), 7);
    EXPECT_EQ(SDL_GetCursor(), manager.GetSlotCursor(7));
}
} // namespace
