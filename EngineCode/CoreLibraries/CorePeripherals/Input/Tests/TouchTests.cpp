#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/TouchDevice.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/VirtualPointer.h"

#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Message = InputManager::InputMessage;

// Every event the manager delivers, in order.
class Recorder : public SignalTarget
{
public:
    explicit Recorder(InputManager& manager) : m_Manager(manager)
    {
        manager.SignalInputMessage.Connect(this, &Recorder::OnMessage);
    }
    std::vector<Message> Take()
    {
        m_Manager.Process();
        std::vector<Message> taken;
        taken.swap(m_Messages);
        return taken;
    }

private:
    void OnMessage(const Message& message) { m_Messages.push_back(message); }
    InputManager& m_Manager;
    std::vector<Message> m_Messages;
};

struct TouchEvent
{
    uint32_t m_Type;
    uint32_t m_TouchId;
    bool operator==(const TouchEvent& other) const { return m_Type == other.m_Type && m_TouchId == other.m_TouchId; }
};

std::ostream& operator<<(std::ostream& out, const TouchEvent& event)
{
    return out << "{" << event.m_Type << ", " << event.m_TouchId << "}";
}

std::vector<TouchEvent> TouchEvents(const std::vector<Message>& messages)
{
    std::vector<TouchEvent> events;
    for (const Message& message : messages)
    {
        if (message.m_Type >= InputManager::EVENT_TouchBegin && message.m_Type <= InputManager::EVENT_TouchEnd)
            events.push_back({message.m_Type, message.GetTouch().m_TouchId});
        else if (message.m_Type == InputManager::EVENT_TouchGesture)
            events.push_back({message.m_Type, 0});
    }
    return events;
}

// One finger step of a scripted touch sequence.
struct FingerStep
{
    char m_Kind; // 'd' down, 'm' motion, 'u' up
    int64_t m_Finger;
};

void Play(TouchDevice& touch, const std::vector<FingerStep>& steps)
{
    float x = 10.0f;
    for (const FingerStep& step : steps)
    {
        const Point position(x, 20.0f);
        x += 5.0f;
        if (step.m_Kind == 'd')
            touch.FingerDown(step.m_Finger, position);
        else if (step.m_Kind == 'm')
            touch.FingerMotion(step.m_Finger, position);
        else
            touch.FingerUp(step.m_Finger, position);
    }
}

constexpr uint32_t k_Begin = InputManager::EVENT_TouchBegin;
constexpr uint32_t k_Move = InputManager::EVENT_TouchMove;
constexpr uint32_t k_End = InputManager::EVENT_TouchEnd;
constexpr uint32_t k_Gesture = InputManager::EVENT_TouchGesture;

TEST(TouchDevice, TouchIdsStayUniqueWhileFingersAreDown)
{
    struct Case
    {
        const char* m_Name;
        std::vector<FingerStep> m_Steps;
        std::vector<TouchEvent> m_Expected;
    };
    const std::vector<Case> cases = {
        {"two fingers", {{'d', 7}, {'d', 9}}, {{k_Begin, 1000}, {k_Begin, 1001}}},
        {"all lifted, the next starts at 1000 again",
         {{'d', 7}, {'u', 7}, {'d', 8}},
         {{k_Begin, 1000}, {k_End, 1000}, {k_Begin, 1000}}},
        // With the count of active touches the third finger would get 1001, the id of the
        // finger still down.
        {"the first lifted, a new finger takes the free id",
         {{'d', 1}, {'d', 2}, {'u', 1}, {'d', 3}, {'u', 2}, {'u', 3}},
         {{k_Begin, 1000}, {k_Begin, 1001}, {k_End, 1000}, {k_Begin, 1000}, {k_End, 1001}, {k_End, 1000}}},
        {"a finger never seen down moves with touch id 0", {{'m', 5}}, {{k_Move, 0}}},
        {"a finger never seen down ends with touch id 0", {{'u', 5}}, {{k_End, 0}}},
    };
    for (const Case& c : cases)
    {
        InputManager manager;
        Recorder recorder(manager);
        TouchDevice touch(manager);
        Play(touch, c.m_Steps);
        EXPECT_EQ(TouchEvents(recorder.Take()), c.m_Expected) << c.m_Name;
    }
}

TEST(TouchDevice, LiftingAnyFingerEndsTheGestureForAll)
{
    struct Case
    {
        const char* m_Name;
        std::vector<FingerStep> m_Steps;
        std::vector<TouchEvent> m_Expected;
        bool m_GestureActive;
    };
    const std::vector<Case> cases = {
        {"a dragged finger moves the gesture",
         {{'d', 1}, {'m', 1}},
         {{k_Begin, 1000}, {k_Gesture, 0}, {k_Move, 1000}},
         true},
        {"after one finger of two is lifted the other drags no gesture",
         {{'d', 1}, {'d', 2}, {'u', 1}, {'m', 2}},
         {{k_Begin, 1000}, {k_Begin, 1001}, {k_End, 1000}, {k_Move, 1001}},
         false},
        {"a new finger begins it again",
         {{'d', 1}, {'u', 1}, {'d', 2}, {'m', 2}},
         {{k_Begin, 1000}, {k_End, 1000}, {k_Begin, 1000}, {k_Gesture, 0}, {k_Move, 1000}},
         true},
    };
    for (const Case& c : cases)
    {
        InputManager manager;
        Recorder recorder(manager);
        TouchDevice touch(manager);
        Play(touch, c.m_Steps);
        EXPECT_EQ(TouchEvents(recorder.Take()), c.m_Expected) << c.m_Name;
        EXPECT_EQ(touch.IsGestureActive(), c.m_GestureActive) << c.m_Name;
    }
}

TEST(TouchDevice, GestureCentreAndDeltaFollowTheFinger)
{
    InputManager manager;
    Recorder recorder(manager);
    TouchDevice touch(manager);
    touch.FingerDown(1, Point(100.0f, 50.0f));
    touch.FingerMotion(1, Point(110.0f, 45.0f));
    const std::vector<Message> messages = recorder.Take();
    ASSERT_EQ(messages.size(), 3u);
    const TouchGestureSignal gesture = messages[1].GetGesture();
    EXPECT_FLOAT_EQ(gesture.m_CentreX, 110.0f);
    EXPECT_FLOAT_EQ(gesture.m_CentreY, 45.0f);
    EXPECT_FLOAT_EQ(gesture.m_DeltaX, 10.0f);
    EXPECT_FLOAT_EQ(gesture.m_DeltaY, -5.0f);
    EXPECT_FLOAT_EQ(messages[2].GetTouch().m_X, 110.0f);
}

TEST(TouchDevice, InjectedGesturesNeedABegin)
{
    struct Case
    {
        const char* m_Name;
        std::vector<uint32_t> m_Kinds;
        size_t m_GestureEvents;
    };
    const std::vector<Case> cases = {
        {"move without begin", {19}, 0},
        {"begin then two moves", {20, 19, 19}, 2},
        {"begin, end, move", {20, 21, 19}, 0},
        {"an unknown kind changes nothing", {20, 7, 19}, 1},
    };
    for (const Case& c : cases)
    {
        InputManager manager;
        Recorder recorder(manager);
        TouchDevice touch(manager);
        for (uint32_t kind : c.m_Kinds)
            touch.InjectGesture(kind, Point(0.0f, 0.0f), Point(10.0f, 20.0f));
        const std::vector<TouchEvent> events = TouchEvents(recorder.Take());
        EXPECT_EQ(events.size(), c.m_GestureEvents) << c.m_Name;
    }
}

TEST(TouchDevice, InjectedTouchesKeepTheBookkeepingWithoutAGesture)
{
    InputManager manager;
    Recorder recorder(manager);
    TouchDevice touch(manager);
    touch.InjectTouch(k_Begin, 42, Point(1.0f, 2.0f));
    touch.InjectTouch(k_Move, 42, Point(3.0f, 4.0f));
    touch.InjectTouch(k_End, 42, Point(5.0f, 6.0f));
    EXPECT_EQ(TouchEvents(recorder.Take()), (std::vector<TouchEvent>{{k_Begin, 1000}, {k_Move, 1000}, {k_End, 1000}}));
    EXPECT_FALSE(touch.IsGestureActive());
    EXPECT_EQ(touch.GetActiveTouchCount(), 0u);
}

TEST(TouchDevice, FocusLossEndsEveryActiveTouch)
{
    InputManager manager;
    Recorder recorder(manager);
    TouchDevice touch(manager);
    touch.FingerDown(3, Point(1.0f, 1.0f));
    touch.FingerDown(4, Point(2.0f, 2.0f));
    recorder.Take();
    manager.SignalFocusLost.Emit();
    EXPECT_EQ(TouchEvents(recorder.Take()), (std::vector<TouchEvent>{{k_End, 1000}, {k_End, 1001}}));
    EXPECT_EQ(touch.GetActiveTouchCount(), 0u);
}

// The manager's own devices, set up with a stand-in window handle (no window system needed for
// hand-built events).
class ManagerTouch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager.Initialise(&m_FakeWindow);
        m_Manager.SetWindowSize(800, 600);
    }
    static SDL_Event Finger(uint32_t type, int64_t finger, float x, float y)
    {
        SDL_Event event{};
        event.type = type;
        event.tfinger.fingerId = finger;
        event.tfinger.x = x;
        event.tfinger.y = y;
        return event;
    }
    int m_FakeWindow = 0;
    InputManager m_Manager;
    Recorder m_Recorder{m_Manager};
};

TEST_F(ManagerTouch, FingerEventsScaleToTheWindowAndStartTheCoolDown)
{
    EXPECT_TRUE(m_Manager.PlatformProcessEvent(Finger(SDL_FINGERDOWN, 11, 0.5f, 0.25f)));
    EXPECT_TRUE(m_Manager.PlatformProcessEvent(Finger(SDL_FINGERDOWN, 12, 0.0f, 1.0f)));
    EXPECT_EQ(m_Manager.GetTouchCoolDown(), 5);
    const std::vector<Message> messages = m_Recorder.Take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FLOAT_EQ(messages[0].GetTouch().m_X, 400.0f);
    EXPECT_FLOAT_EQ(messages[0].GetTouch().m_Y, 150.0f);
    EXPECT_EQ(messages[0].GetTouch().m_TouchId, 1000u);
    EXPECT_EQ(messages[1].GetTouch().m_TouchId, 1001u);
    EXPECT_EQ(m_Manager.GetTouchCoolDown(), 4);
}

// The window's own size changes set the scale (the event stays the pump's): a finger at the middle
// of a resized window is at the middle of the new size.
TEST_F(ManagerTouch, TheWindowsSizeChangesScaleTheFingers)
{
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.data1 = 1024;
    resized.window.data2 = 768;
    SDL_Event moved = resized;
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    moved.window.data1 = 5;
    moved.window.data2 = 6;
    EXPECT_FALSE(m_Manager.PlatformProcessEvent(resized));
    EXPECT_FALSE(m_Manager.PlatformProcessEvent(moved));
    EXPECT_EQ(m_Manager.GetWindowWidth(), 1024.0f);
    EXPECT_EQ(m_Manager.GetWindowHeight(), 768.0f);
    m_Manager.PlatformProcessEvent(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
    const std::vector<Message> messages = m_Recorder.Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FLOAT_EQ(messages[0].GetTouch().m_X, 512.0f);
    EXPECT_FLOAT_EQ(messages[0].GetTouch().m_Y, 384.0f);
}

TEST_F(ManagerTouch, InjectionGoesThroughTheTouchDeviceAndFailsWithoutOne)
{
    EXPECT_TRUE(m_Manager.InjectTouchEvent(k_Begin, 5, Point(1.0f, 1.0f)));
    EXPECT_TRUE(m_Manager.InjectTouchGesture(TouchDevice::e_GestureBegin, Point(), Point(2.0f, 2.0f)));
    EXPECT_TRUE(m_Manager.InjectTouchGesture(TouchDevice::e_GestureMove, Point(), Point(4.0f, 4.0f)));
    EXPECT_EQ(TouchEvents(m_Recorder.Take()), (std::vector<TouchEvent>{{k_Begin, 1000}, {k_Gesture, 0}}));
    m_Manager.ShutdownDevices();
    EXPECT_FALSE(m_Manager.InjectTouchEvent(k_Begin, 5, Point(1.0f, 1.0f)));
    EXPECT_FALSE(m_Manager.InjectTouchGesture(TouchDevice::e_GestureBegin, Point(), Point()));
}

TEST_F(ManagerTouch, TheMouseStandsInForFingers)
{
    m_Manager.SetMouseAsTouch(true);
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 30;
    down.button.y = 40;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.state = SDL_BUTTON_LMASK;
    motion.motion.x = 35;
    motion.motion.y = 45;
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    for (const SDL_Event& event : {down, motion, up})
        EXPECT_TRUE(m_Manager.PlatformProcessEvent(event));
    EXPECT_EQ(TouchEvents(m_Recorder.Take()),
              (std::vector<TouchEvent>{{k_Begin, 1000}, {k_Gesture, 0}, {k_Move, 1000}, {k_End, 1000}}));
    EXPECT_EQ(m_Manager.GetTouchCoolDown(), 0) << "the mouse does not start the touch cool-down";
}

TEST(TabletDevice, IsADisabledSlotWithoutData)
{
    TabletDevice tablet;
    EXPECT_EQ(tablet.GetType(), InputDevice::e_TypeTablet);
    EXPECT_FALSE(tablet.IsEnabled());
    EXPECT_EQ(tablet.GetDataSize(), 0u);
    EXPECT_EQ(tablet.GetDataCapacity(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Virtual pointer

uint64_t g_Now = 0;
uint64_t FakeNow()
{
    return g_Now;
}

// Records the screen-sprite commands.
class SpriteRenderer : public RenderCommandInterface
{
public:
    uint32_t RCI_CreateScreenSprite(uint32_t type, uint32_t instance) override
    {
        m_Created.push_back({type, instance});
        return 77;
    }
    void RCI_UpdateScreenSprite(uint32_t handle, const float vertices[6][2]) override
    {
        m_Updates.push_back(handle);
        for (int i = 0; i < 6; ++i)
        {
            m_LastVertices[i][0] = vertices[i][0];
            m_LastVertices[i][1] = vertices[i][1];
        }
    }
    void RCI_DestroyScreenSprite(uint32_t handle) override { m_Destroyed.push_back(handle); }

    std::vector<std::pair<uint32_t, uint32_t>> m_Created;
    std::vector<uint32_t> m_Updates;
    std::vector<uint32_t> m_Destroyed;
    float m_LastVertices[6][2] = {};
};

class VirtualPointerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Now = 10000;
        VirtualPointer::SetClock(&FakeNow);
        RenderCommandInterface::SetInstance(&m_Renderer);
        m_Manager = std::make_unique<InputManager>();
        m_Manager->SetWindowSize(800, 600);
        m_Recorder = std::make_unique<Recorder>(*m_Manager);
        m_Manager->AddVirtualPointerEnabler(true);
        m_Manager->EnableVirtualPointer(true);
        m_Pointer = m_Manager->GetVirtualPointer();
        ASSERT_NE(m_Pointer, nullptr);
        ASSERT_TRUE(m_Pointer->IsActive());
    }
    void TearDown() override
    {
        m_Recorder.reset();
        m_Manager.reset();
        RenderCommandInterface::SetInstance(nullptr);
        VirtualPointer::SetClock(nullptr);
    }
    // Frames of `step` milliseconds for `duration` milliseconds.
    void RunFrames(uint64_t duration, uint64_t step = 16)
    {
        for (uint64_t elapsed = 0; elapsed < duration; elapsed += step)
        {
            g_Now += step;
            m_Manager->UpdateVirtualPointer();
        }
    }

    SpriteRenderer m_Renderer;
    std::unique_ptr<InputManager> m_Manager;
    std::unique_ptr<Recorder> m_Recorder;
    VirtualPointer* m_Pointer = nullptr;
};

TEST_F(VirtualPointerTest, SpeedRampsWithASteadyPush)
{
    struct Step
    {
        float m_X;
        float m_Y;
        uint64_t m_At; // milliseconds after the start
        float m_Expected;
    };
    struct Case
    {
        const char* m_Name;
        std::vector<Step> m_Steps;
    };
    const float full = VirtualPointer::k_BaseSpeed + VirtualPointer::k_SpeedRange;
    const std::vector<Case> cases = {
        {"a push of 0.9 or less stays slow", {{0.6f, 0.6f, 0, 0.00025f}, {0.6f, 0.6f, 3000, 0.00025f}}},
        {"(0.95, 0) ramps to half after 2 s and full after 4 s",
         {{0.95f, 0.0f, 0, 0.00025f},
          {0.95f, 0.0f, 2000, 0.002625f},
          {0.95f, 0.0f, 4000, full},
          {0.95f, 0.0f, 9000, full}}},
        {"a turn of more than 45 degrees starts the push again",
         {{0.95f, 0.0f, 0, 0.00025f},
          {0.95f, 0.0f, 2000, 0.002625f},
          {0.0f, 0.95f, 2000, 0.00025f},
          {0.0f, 0.95f, 4000, 0.002625f}}},
        {"a turn of 45 degrees or less keeps it", {{0.95f, 0.0f, 0, 0.00025f}, {0.7f, 0.7f, 2000, 0.002625f}}},
        // Straight left wobbles between +180 and -180 degrees; that is no turn.
        {"a push to the left keeps ramping across the +-180 degree seam",
         {{-0.95f, 0.01f, 0, 0.00025f}, {-0.95f, -0.01f, 2000, 0.002625f}, {-0.95f, 0.01f, 4000, full}}},
    };
    for (const Case& c : cases)
    {
        VirtualPointer pointer(*m_Manager);
        pointer.SetActive(true);
        for (const Step& step : c.m_Steps)
        {
            ASSERT_TRUE(pointer.OnStick(0, step.m_X, step.m_Y));
            EXPECT_NEAR(pointer.GetSpeed(1000 + step.m_At), step.m_Expected, 1e-6)
                << c.m_Name << " at " << step.m_At << " ms";
        }
    }
}

TEST_F(VirtualPointerTest, StickTakesOnlyStickZeroOfAnActivePointer)
{
    EXPECT_FALSE(m_Manager->OfferStickToVirtualPointer(1, 0.9f, 0.0f));
    EXPECT_TRUE(m_Manager->OfferStickToVirtualPointer(0, 0.95f, 0.0f));
    EXPECT_FLOAT_EQ(m_Pointer->GetVelocity().x, 0.95f);
    // Within the dead zone on both axes the pointer stops, and the input is still taken.
    EXPECT_TRUE(m_Manager->OfferStickToVirtualPointer(0, 0.2f, 0.25f));
    EXPECT_FLOAT_EQ(m_Pointer->GetVelocity().x, 0.0f);
    EXPECT_FLOAT_EQ(m_Pointer->GetVelocity().y, 0.0f);
    m_Manager->AddVirtualPointerEnabler(false);
    EXPECT_FALSE(m_Manager->OfferStickToVirtualPointer(0, 0.95f, 0.0f));
}

TEST_F(VirtualPointerTest, InjectedSticksReachThePointerFirst)
{
    EXPECT_TRUE(m_Manager->InjectJoypadStick(-1, 0, 0.95f, 0.0f));
    EXPECT_TRUE(m_Recorder->Take().empty()) << "the pointer took the left stick";
    EXPECT_FLOAT_EQ(m_Pointer->GetVelocity().x, 0.95f);
    EXPECT_TRUE(m_Manager->InjectJoypadStick(-1, 1, 0.5f, 0.0f));
    const std::vector<Message> messages = m_Recorder->Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].m_Type, InputManager::EVENT_JoypadStick);
}

TEST_F(VirtualPointerTest, HeldStickMovesAtTheRampedSpeedAndStopsInTheDeadZone)
{
    m_Manager->UpdateVirtualPointer();
    m_Manager->OfferStickToVirtualPointer(0, 0.95f, 0.0f);
    m_Pointer->SetPosition(Point(-1.0f, 0.0f));
    RunFrames(1000);
    // The speed ramps from 0.00025 by 0.00475 per 4 s: one second covers about
    // 0.95 * (0.00025 * 1000 + 0.00475 * 1000 * 1000 / 8000).
    const float travelled = m_Pointer->GetPosition().x + 1.0f;
    EXPECT_NEAR(travelled, 0.95f * (0.25f + 0.59375f), 0.05f);

    m_Manager->OfferStickToVirtualPointer(0, 0.2f, 0.25f);
    const Point stopped = m_Pointer->GetPosition();
    RunFrames(500);
    EXPECT_FLOAT_EQ(m_Pointer->GetPosition().x, stopped.x);
}

TEST_F(VirtualPointerTest, StaysOnScreen)
{
    struct Case
    {
        float m_X;
        float m_Y;
        Point m_Expected;
    };
    // 800 x 600: the sprite is 0.04 * 4 / 3 high, so y stops at 1 - 0.02666.
    const float bottom = 1.0f - 0.04f * (800.0f / 600.0f) * 0.5f;
    for (const Case& c : {Case{1.0f, 0.0f, Point(0.98f, 0.0f)}, Case{-1.0f, 0.0f, Point(-1.0f, 0.0f)},
                          Case{0.0f, 1.0f, Point(0.0f, bottom)}, Case{0.0f, -1.0f, Point(0.0f, -1.0f)}})
    {
        m_Pointer->SetPosition(Point(0.0f, 0.0f));
        m_Manager->OfferStickToVirtualPointer(0, c.m_X, c.m_Y);
        RunFrames(6000, 100);
        EXPECT_NEAR(m_Pointer->GetPosition().x, c.m_Expected.x, 1e-5) << c.m_X << ", " << c.m_Y;
        EXPECT_NEAR(m_Pointer->GetPosition().y, c.m_Expected.y, 1e-5) << c.m_X << ", " << c.m_Y;
    }
}

TEST_F(VirtualPointerTest, DrawsOneSpriteAndReportsAMouseMoveEachFrame)
{
    m_Pointer->SetPosition(Point(0.0f, 0.5f));
    RunFrames(32);
    ASSERT_EQ(m_Renderer.m_Created.size(), 1u);
    EXPECT_EQ(m_Renderer.m_Created[0], std::make_pair(1010004u, 578117u));
    EXPECT_EQ(m_Renderer.m_Updates, (std::vector<uint32_t>{77, 77}));
    const float h = 0.04f * 800.0f / 600.0f;
    const float expected[6][2] = {{0.0f, 0.5f}, {0.04f, 0.5f + h}, {0.04f, 0.5f},
                                  {0.0f, 0.5f}, {0.0f, 0.5f + h},  {0.04f, 0.5f + h}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(m_Renderer.m_LastVertices[i][0], expected[i][0]) << i;
        EXPECT_FLOAT_EQ(m_Renderer.m_LastVertices[i][1], expected[i][1]) << i;
    }
    const std::vector<Message> messages = m_Recorder->Take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].m_Type, InputManager::EVENT_MouseMove);
    EXPECT_FLOAT_EQ(messages[1].GetMouse().m_X, 400.0f);
    EXPECT_FLOAT_EQ(messages[1].GetMouse().m_Y, 450.0f);
    EXPECT_EQ(messages[1].GetMouse().m_ButtonMask, 1u);

    m_Manager->EnableVirtualPointer(false);
    EXPECT_EQ(m_Renderer.m_Destroyed, (std::vector<uint32_t>{77}));
    EXPECT_EQ(m_Manager->GetVirtualPointer(), nullptr);
}

TEST_F(VirtualPointerTest, NothingHappensBeforeTheScreenSizeIsKnownOrWhileInactive)
{
    m_Manager->SetWindowSize(0, 0);
    RunFrames(32);
    m_Manager->SetWindowSize(800, 600);
    m_Manager->AddVirtualPointerDisabler(true);
    RunFrames(32);
    EXPECT_TRUE(m_Renderer.m_Created.empty());
    EXPECT_TRUE(m_Recorder->Take().empty());
}

TEST_F(VirtualPointerTest, ActiveOnlyWithAnEnablerAndNoDisabler)
{
    struct Case
    {
        const char* m_Name;
        int m_Enablers;
        int m_Disablers;
        bool m_Active;
    };
    for (const Case& c : {Case{"none", 0, 0, false}, Case{"one enabler", 1, 0, true}, Case{"two enablers", 2, 0, true},
                          Case{"enabler and disabler", 1, 1, false}, Case{"disabler only", 0, 1, false}})
    {
        InputManager manager;
        for (int i = 0; i < c.m_Enablers; ++i)
            manager.AddVirtualPointerEnabler(true);
        for (int i = 0; i < c.m_Disablers; ++i)
            manager.AddVirtualPointerDisabler(true);
        manager.EnableVirtualPointer(true);
        EXPECT_EQ(manager.GetVirtualPointer()->IsActive(), c.m_Active) << c.m_Name;
    }
    // Removing more than was added keeps the count at zero: one enabler then activates.
    InputManager manager;
    manager.AddVirtualPointerDisabler(false);
    manager.AddVirtualPointerEnabler(true);
    manager.EnableVirtualPointer(true);
    EXPECT_TRUE(manager.GetVirtualPointer()->IsActive());
}

TEST_F(VirtualPointerTest, ButtonPressAndReleaseAsTheLeftMouseButton)
{
    struct Case
    {
        const char* m_Name;
        std::vector<std::pair<int32_t, bool>> m_Buttons; // kind, flag
        bool m_DeactivateAfter;
        std::vector<uint32_t> m_Expected;
    };
    const uint32_t down = InputManager::EVENT_MouseButtonDown;
    const uint32_t up = InputManager::EVENT_MouseButtonUp;
    const std::vector<Case> cases = {
        {"press and release", {{1, false}, {2, false}}, false, {down, up}},
        {"a release without a press", {{2, false}}, false, {}},
        {"a flagged press is ignored", {{1, true}, {2, false}}, false, {}},
        {"turning inactive releases a held button", {{1, false}}, true, {down, up}},
    };
    for (const Case& c : cases)
    {
        m_Manager->EnableVirtualPointer(false);
        m_Manager->EnableVirtualPointer(true);
        for (const auto& button : c.m_Buttons)
            m_Manager->OnVirtualPointerButton(button.first, button.second);
        if (c.m_DeactivateAfter)
            m_Manager->AddVirtualPointerDisabler(true);
        std::vector<uint32_t> types;
        for (const Message& message : m_Recorder->Take())
        {
            types.push_back(message.m_Type);
            EXPECT_EQ(message.GetMouse().m_ButtonMask, 1u) << c.m_Name;
        }
        EXPECT_EQ(types, c.m_Expected) << c.m_Name;
        if (c.m_DeactivateAfter)
            m_Manager->AddVirtualPointerDisabler(false);
    }
}

TEST_F(VirtualPointerTest, MoveToAnimatesOverOneSecondFromTheNextUpdate)
{
    m_Pointer->SetPosition(Point(-1.0f, -1.0f));
    EXPECT_TRUE(m_Manager->MoveVirtualPointerTo(Point(800.0f, 600.0f)));
    g_Now += 5000; // time before the next update does not count
    m_Manager->UpdateVirtualPointer();
    EXPECT_FLOAT_EQ(m_Pointer->GetPosition().x, -1.0f);
    g_Now += 500;
    m_Manager->UpdateVirtualPointer();
    EXPECT_NEAR(m_Pointer->GetPosition().x, 0.0f, 1e-5);
    EXPECT_NEAR(m_Pointer->GetPosition().y, 0.0f, 1e-5);
    g_Now += 600;
    m_Manager->UpdateVirtualPointer();
    // The bottom-right corner, kept on screen.
    EXPECT_FLOAT_EQ(m_Pointer->GetPosition().x, 0.98f);
    EXPECT_FLOAT_EQ(m_Pointer->GetPosition().y, 1.0f - 0.04f * (800.0f / 600.0f) * 0.5f);
    EXPECT_FALSE(m_Pointer->IsAnimating());
    m_Manager->EnableVirtualPointer(false);
    EXPECT_FALSE(m_Manager->MoveVirtualPointerTo(Point()));
}
} // namespace
