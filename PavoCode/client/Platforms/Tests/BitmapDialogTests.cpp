#include "PavoCode/client/Platforms/BitmapDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace bitmapdialog;

struct Move
{
    int32_t x;
    int32_t y;
    bool pressed;
};

// Feeds pointer positions to the "Unsupported hardware" screen; answers the first click (or -1)
// and the close button's state after each step.
int32_t Play(const std::vector<Move>& moves, const std::vector<bool>& loaded, std::vector<int32_t>* states = nullptr)
{
    Dialog dialog = MakeUnsupportedHardwareDialog();
    for (const Move& move : moves)
    {
        const int32_t result = UpdateStates(dialog, Pointer{move.x, move.y, move.pressed}, loaded);
        if (states != nullptr)
            states->push_back(dialog.m_Elements[1].m_State);
        if (result >= 0)
            return result;
    }
    return -1;
}

TEST(BitmapDialog, TheUnsupportedHardwareScreenHasItsPictureAndCloseButton)
{
    const Dialog dialog = MakeUnsupportedHardwareDialog();
    EXPECT_EQ(dialog.m_Title, "Unsupported hardware");
    EXPECT_EQ(dialog.m_Width, 640);
    EXPECT_EQ(dialog.m_Height, 360);
    ASSERT_EQ(dialog.m_Elements.size(), 2u);
    EXPECT_EQ(dialog.m_Elements[0].m_Bitmaps[0], "Gui/UnsupportedHardware/spec_fail_screen.bmp");
    const Element& close = dialog.m_Elements[1];
    EXPECT_EQ(close.m_Id, 1);
    EXPECT_EQ(close.m_Kind, e_Button);
    EXPECT_EQ((std::vector<int32_t>{close.m_X, close.m_Y, close.m_Width, close.m_Height}),
              (std::vector<int32_t>{603, 5, 32, 32}));
    EXPECT_EQ(close.m_Bitmaps[2], "Gui/UnsupportedHardware/x_down.bmp");
}

// Only a release over the button while it shows pressed clicks it.
TEST(BitmapDialog, OnlyAReleaseOverThePressedButtonClicksIt)
{
    const std::vector<bool> all(6, true);
    struct Case
    {
        const char* name;
        std::vector<Move> moves;
        std::vector<bool> loaded;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {"press and release over the button", {{610, 10, false}, {610, 10, true}, {610, 10, false}}, all, 1},
        {"press, move off, release elsewhere", {{610, 10, true}, {300, 200, true}, {300, 200, false}}, all, -1},
        // The rule looks only at the shown states: a press dragged onto the button shows it pressed.
        {"press elsewhere, drag onto the button, release",
         {{300, 200, true}, {610, 10, true}, {610, 10, false}},
         all,
         1},
        {"the picture is never clicked", {{10, 10, true}, {10, 10, false}}, all, -1},
        {"the button's far edge is outside", {{635, 37, true}, {635, 37, false}}, all, -1},
        {"no pressed bitmap", {{610, 10, true}, {610, 10, false}}, {true, false, false, true, true, false}, -1},
        {"no over bitmap", {{610, 10, true}, {610, 10, false}}, {true, false, false, true, false, true}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Play(c.moves, c.loaded), c.result) << c.name;
}

TEST(BitmapDialog, TheButtonShowsOverAndPressedOnlyWithThoseBitmaps)
{
    std::vector<int32_t> states;
    Play({{610, 10, false}, {610, 10, true}, {300, 200, true}, {300, 200, false}}, std::vector<bool>(6, true), &states);
    EXPECT_EQ(states, (std::vector<int32_t>{e_Over, e_Pressed, e_Normal, e_Normal}));
    states.clear();
    Play({{610, 10, false}, {610, 10, true}}, {true, false, false, true, false, false}, &states);
    EXPECT_EQ(states, (std::vector<int32_t>{e_Normal, e_Normal}));
}
} // namespace
