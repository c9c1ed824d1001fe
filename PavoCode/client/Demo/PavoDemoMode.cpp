#include "PavoCode/client/Demo/PavoDemoMode.h"

#include "PavoCode/client/FlowControl/FlowControl.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Dynel/DynelEffects.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/Core/Utils/DemoRecordFields.h"

#include <SDL.h>

#include <cstring>
#include <memory>

using namespace demofields;

namespace
{
PavoDemoMode* s_pInstance = nullptr;
std::unique_ptr<PavoDemoMode> s_pOwned;

int64_t ToMicroseconds(const TimeValue& time)
{
    return int64_t(time.GetSeconds()) * 1000000 + time.GetMicroseconds();
}

// The modifier state of left Ctrl + left Shift alone: the one key chord that reaches the client
// from the live keyboard while a demo plays.
constexpr uint16_t k_LeftCtrlLeftShift = KMOD_LCTRL | KMOD_LSHIFT;
} // namespace

PavoDemoMode::PavoDemoMode()
{
    s_pInstance = this;
}

PavoDemoMode::~PavoDemoMode()
{
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

PavoDemoMode* PavoDemoMode::GetInstance()
{
    return s_pInstance;
}

PavoDemoMode* PavoDemoMode::Create()
{
    if (s_pInstance == nullptr)
        s_pOwned = std::make_unique<PavoDemoMode>();
    return s_pInstance;
}

void PavoDemoMode::Destroy()
{
    s_pOwned.reset();
}

bool PavoDemoMode::IsPlaying()
{
    return s_pInstance != nullptr && s_pInstance->GetMode() == e_ModePlaying;
}

bool PavoDemoMode::PlayAtOnce(const String& fileName)
{
    PavoDemoMode* demo = Create();
    demo->Start(e_ModePlaying, fileName);
    if (!demo->IsFileOpen() || demo->GetMode() != e_ModePlaying)
        return false;
    demo->Begin();
    FlowControlModule_t::OnDemoPlaybackStarted();
    return true;
}

void PavoDemoMode::Start(int32_t mode, const String& fileName)
{
    if (IsFileOpen())
        return;
    DemoMode::Start(mode, fileName);
    // Connected only once the file is open: a demo that did not start must not turn the game's
    // own emissions into recordings or played effects.
    if (!IsFileOpen())
        return;
    if (GetMode() == e_ModeRecording)
    {
        m_SignalDynelUse.Connect(this, &PavoDemoMode::OnDynelUse);
        m_SignalLoginState.Connect(this, &PavoDemoMode::OnLoginState);
    }
    else if (GetMode() == e_ModePlaying)
    {
        m_SignalRelation.Connect(this, &PavoDemoMode::OnEffect);
    }
}

bool PavoDemoMode::FilterLiveEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        const SDL_Scancode scancode = event.key.keysym.scancode;
        if (scancode == SDL_SCANCODE_LCTRL || scancode == SDL_SCANCODE_LSHIFT)
            return false;
        return !(scancode == SDL_SCANCODE_A && event.key.keysym.mod == k_LeftCtrlLeftShift);
    }
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        return true;
    default:
        // Joystick (0x600 to 0x606) and game-controller (0x650 to 0x655) events as ranges, so that
        // every event of those families is held back.
        return (event.type >= SDL_JOYAXISMOTION && event.type <= SDL_JOYDEVICEREMOVED) ||
               (event.type >= SDL_CONTROLLERAXISMOTION && event.type <= SDL_CONTROLLERDEVICEREMAPPED);
    }
}

void PavoDemoMode::Update()
{
    {
        ScopedLock lock(m_FileLock);
        if (IsRecording())
        {
            const TimeValue now = Now();
            if (ToMicroseconds(now) - ToMicroseconds(m_LastPositionSample) > k_PositionIntervalUs)
            {
                m_LastPositionSample = now;
                m_CurrentTime = now;
                WritePositionSample();
            }
        }
    }
    DemoMode::Update();
}

void PavoDemoMode::WritePositionSample()
{
    Vector3 position;
    Quaternion rotation;
    if (!EngineInterface::Get().GetClientCharacterPlacement(position, rotation))
        return;
    WriteHead(e_EventPosition);
    for (float value : {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w})
        m_File.WriteFloat(value);
}

void PavoDemoMode::RecordInputMessage(const InputManager::InputMessage& message)
{
    ScopedLock lock(m_FileLock);
    if (IsRecording())
    {
        switch (message.m_Type)
        {
        case InputManager::EVENT_MouseButtonDown:
        case InputManager::EVENT_MouseDoubleClick:
        case InputManager::EVENT_MouseButtonUp:
        case InputManager::EVENT_TouchBegin:
        case InputManager::EVENT_TouchEnd:
            WritePositionSample();
            break;
        default:
            break;
        }
    }
    DemoMode::RecordInputMessage(message);
}

bool PavoDemoMode::ReadEventPayload(DemoEvent& event, DemoFileReader& reader)
{
    switch (event.m_Type)
    {
    case e_EventDynelUse:
        return reader.ReadBytes(k_DynelUseSize, event.m_Payload);
    case e_EventLoginState:
        return reader.ReadBytes(k_LoginStateSize, event.m_Payload);
    case e_EventPosition:
        return reader.ReadBytes(k_PositionSize, event.m_Payload);
    default:
        return DemoMode::ReadEventPayload(event, reader);
    }
}

void PavoDemoMode::ApplyEvent(const DemoEvent& event)
{
    const uint8_t* bytes = event.m_Payload.data();
    const size_t size = event.m_Payload.size();
    switch (event.m_Type)
    {
    case e_EventDynelUse:
        if (size == k_DynelUseSize)
            m_SignalDynelUse.Emit(LoadID32(bytes), LoadID32(bytes + 8), bytes[16] != 0);
        break;
    case e_EventLoginState:
    {
        // Replayed to flow control's SetLoginState, so the flow follows the recording; a value
        // outside the known states comes from a damaged file and is skipped.
        if (size != k_LoginStateSize)
            break;
        const int32_t state = static_cast<int32_t>(LoadU32(bytes));
        if (state >= 0 && state < FlowControlModule_t::e_LoginStateCount)
            m_SignalLoginState.Emit(static_cast<FlowControlModule_t::LoginState>(state));
        break;
    }
    case e_EventPosition:
    {
        if (size != k_PositionSize)
            break;
        EngineInterface& engine = EngineInterface::Get();
        if (!engine.HasClientCharacter())
            break;
        const Vector3 position(LoadFloat(bytes), LoadFloat(bytes + 4), LoadFloat(bytes + 8));
        const Quaternion rotation(LoadFloat(bytes + 12), LoadFloat(bytes + 16), LoadFloat(bytes + 20),
                                  LoadFloat(bytes + 24));
        engine.SetClientCharacterVehiclePlacement(position, rotation);
        break;
    }
    default:
        DemoMode::ApplyEvent(event);
        break;
    }
}

void PavoDemoMode::OnDynelUse(const ID32& object, const ID32& user, bool flag)
{
    ScopedLock lock(m_FileLock);
    if (!IsRecording())
        return;
    WriteHead(e_EventDynelUse);
    for (uint32_t word : {object.GetType(), object.GetInstance(), user.GetType(), user.GetInstance()})
        WriteUInt32(word);
    m_File.WriteUInt8(flag ? 1 : 0);
}

void PavoDemoMode::OnLoginState(FlowControlModule_t::LoginState state)
{
    ScopedLock lock(m_FileLock);
    if (!IsRecording())
        return;
    WriteHead(e_EventLoginState);
    WriteUInt32(static_cast<uint32_t>(state));
}

void PavoDemoMode::OnEffect(const ID32& dynel, uint32_t effect, const ID32& target)
{
    DynelEffects& effects = DynelEffects::Get();
    if (!effects.DynelExists(dynel))
        return;
    if (target == ID32())
    {
        effects.PlayEffect(dynel, effect);
        return;
    }
    if (effects.DynelExists(target))
        effects.PlayEffectAt(dynel, effect, target);
}
