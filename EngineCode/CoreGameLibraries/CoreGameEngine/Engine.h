#pragma once
// The engine layer as the client shell sees it: the close request with its reasons, the
// playfields, the client's own character and the InPlay hand-shake, and the game project's
// hooks (character set-up, post-patch initialisation, effect preloading).
//
// Narrow interface: the engine is not there yet. The null engine logs once per process, at
// first use, that it is not there yet; it has no playfield and no client character, and a close
// request closes at once: the game project's frame calls the installed close handler (flow
// control's OnEngineClosed) on the next frame, exactly as the real engine does once its
// playfield is down. Tests install their own engine with SetInstance.
//
// Threads: the frame thread.

#include "EngineCode/CoreLibraries/Core/Utils/ID32.h"
#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"

#include <cstdint>
#include <functional>
#include <string>

namespace q7Engine
{
// Why a game session closes.
enum CloseReason_e : int32_t
{
    e_CloseReasonNone = 0,
    e_CloseReasonReturnToCharSelect = 1,
    e_CloseReasonReturnToLogin = 2,
    e_CloseReasonQuitToSystem = 3,
    e_CloseReasonReLog = 4,
    e_CloseReasonKicked = 5,
    e_CloseReasonClientTimeout = 6,
    e_CloseReasonServerLost = 7,
    e_CloseReasonServerTimeout = 8,
    e_CloseReasonProgramExit = 9,
};
} // namespace q7Engine

// Where a playfield lives: its model and its placement.
class PlayfieldProxy
{
public:
    PlayfieldProxy() = default;
    PlayfieldProxy(uint32_t modelType, uint32_t modelInstance, int32_t group, int32_t subgroup, int32_t instance,
                   int32_t dimension)
        : m_ModelID(modelType, modelInstance), m_Group(group), m_Subgroup(subgroup), m_Instance(instance),
          m_Dimension(dimension)
    {
    }

    const ID32& GetModelID() const { return m_ModelID; }
    int32_t GetGroup() const { return m_Group; }
    int32_t GetSubgroup() const { return m_Subgroup; }
    // The playfield's instance number.
    int32_t GetInstance() const { return m_Instance; }
    int32_t GetDimension() const { return m_Dimension; }
    bool IsEmpty() const { return m_ModelID == ID32() && m_Instance == 0; }
    bool operator==(const PlayfieldProxy& other) const = default;

private:
    ID32 m_ModelID;
    int32_t m_Group = 0;
    int32_t m_Subgroup = 0;
    int32_t m_Instance = 0;
    int32_t m_Dimension = 0;
};

class EngineInterface
{
public:
    using CloseHandler = std::function<void(q7Engine::CloseReason_e)>;

    virtual ~EngineInterface() = default;

    // The installed engine, or the null engine.
    static EngineInterface& Get();
    // Installs `engine` (null restores the null engine). The caller keeps ownership.
    static void SetInstance(EngineInterface* engine);
    // Who hears that the engine has closed (flow control's OnEngineClosed).
    static void SetCloseHandler(CloseHandler handler);
    static const CloseHandler& GetCloseHandler();

    // ---- close and playfields ----
    // Marks the engine as closing with `reason`; the game project's frame later calls the close
    // handler with it.
    virtual void RequestClose(q7Engine::CloseReason_e reason);
    // Zero when no playfield is loaded.
    virtual int32_t GetPlayfieldCount();
    virtual bool HasCurrentPlayfield();
    virtual bool IsCurrentPlayfieldLoaded();
    virtual void PostPatchInitialize();
    // How long the engine's last frame took, in seconds; 0 while no engine runs frames.
    virtual float GetLastFrameTime();

    // ---- the client's own character ----
    virtual bool HasClientCharacter();
    // The client character's playfield; false when there is no character or no playfield.
    virtual bool GetClientCharacterPlayfield(PlayfieldProxy& out);
    // The client character's position and rotation; false (outputs untouched) without one.
    virtual bool GetClientCharacterPlacement(Vector3& position, Quaternion& rotation);
    // Moves the client character's vehicle to `position` and then turns it to `rotation` at once;
    // nothing without a character.
    virtual void SetClientCharacterVehiclePlacement(const Vector3& position, const Quaternion& rotation);
    // The name the client character's dynel reports; empty without one.
    virtual std::string GetClientCharacterName();
    // Builds the client character's InPlay update item and sends it to the game server.
    virtual void SendCharInPlay();
    // Logout notices to the character's observers with the global logout signals: kind 32
    // (only when the character's message rate allows; answers whether it was sent) and kind 33.
    virtual bool SendLoggingOutNotice();
    virtual void SendLogoutCancelledNotice();

    // ---- the game project ----
    // Creates the game-code endpoints for the client character.
    virtual void SetupClientCharacter(uint32_t characterInstance);
    virtual void PreloadEffectPackages();

    // The game project's frame: runs a close that was requested (the null engine closes at once).
    virtual void FrameProcess();

protected:
    static void ReportMissing();
};
