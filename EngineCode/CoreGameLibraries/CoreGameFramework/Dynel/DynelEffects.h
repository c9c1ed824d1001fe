#pragma once
// Effects played on world objects (dynels) by identity: the dynel's effect holder plays an
// effect on its own or aimed at a second dynel.
//
// Narrow interface: the world objects are not there yet. The null implementation logs once per
// process, at first use, that it is not there yet; it knows no dynel, so nothing is played.
// Tests install their own with SetInstance (the caller keeps ownership).
//
// Thread: the frame thread.

#include "EngineCode/CoreLibraries/Core/Utils/ID32.h"

#include <cstdint>

class DynelEffects
{
public:
    virtual ~DynelEffects() = default;

    // The installed implementation, or the null one.
    static DynelEffects& Get();
    // Null restores the null implementation.
    static void SetInstance(DynelEffects* implementation);

    // Whether a dynel of that identity exists on the client.
    virtual bool DynelExists(const ID32& dynel);
    // Plays `effect` on the dynel's effect holder without a target.
    virtual void PlayEffect(const ID32& dynel, uint32_t effect);
    // Plays `effect` on the dynel aimed at `target`.
    virtual void PlayEffectAt(const ID32& dynel, uint32_t effect, const ID32& target);

protected:
    static void ReportMissing();
};
