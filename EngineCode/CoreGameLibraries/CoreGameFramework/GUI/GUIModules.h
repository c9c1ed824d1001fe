#pragma once
// The GUI module system as the client shell sees it: the preferences controller (account and
// character preference files) and the module controller (readiness, its flag, its closing
// signal).
//
// Narrow interface: the GUI modules are not there yet. The null preferences controller logs once
// per process that it is not there yet and keeps nothing (no preferences are ever loaded); the
// null module controller reports its modules loaded, so that no start-up wait lasts for ever.
// Tests install their own with SetInstance.
//
// Threads: the frame thread.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/ID32.h"

class PrefsController
{
public:
    virtual ~PrefsController() = default;
    static PrefsController& GetInstance();
    static void SetInstance(PrefsController* controller);

    // Saves the previous account's preferences when the name changes and loads this one's.
    virtual void SetLoginName(const String& userName);
    // Saves the previous character's preferences and loads this one's; the zero ID32 unloads.
    virtual void SetCharacter(const ID32& character);
    virtual void SaveAll();
    // Saves the client's preference file (the display values among them).
    virtual void SaveConfig();
    virtual bool IsLoaded();

protected:
    static void ReportMissing();
};

class ModuleController_c
{
public:
    virtual ~ModuleController_c() = default;
    static ModuleController_c& GetInstance();
    static void SetInstance(ModuleController_c* controller);

    // No module pending and the top-level view exists.
    virtual bool AreModulesReady();
    virtual void SetFlag(bool on);

    // Emitted when the game starts closing.
    Signal<void> SignalClosing;
};
