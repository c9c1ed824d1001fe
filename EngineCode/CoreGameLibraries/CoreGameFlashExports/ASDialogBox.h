#pragma once
// A Flash dialog box: a text with a standard set of buttons. The player's answer arrives through
// SignalSelected (button id, the box's user data); the box then releases its movement block and
// closes.
//
// Narrow interface: the Flash UI is not there yet. A box keeps its text, buttons and flags, but
// Activate only logs once per process that dialog boxes cannot be shown yet, so no box is ever
// answered by a player. The answer path (Respond) is real; a creation observer lets a test see
// every box made.
//
// Threads: the frame thread.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include <cstdint>
#include <functional>

class DialogBox_c
{
public:
    enum StandardButtons_e : int32_t
    {
        e_ButtonsNone = 0,
        e_ButtonsOk = 1,
        e_ButtonsCancel = 2,
        e_ButtonsYesNo = 3,
        e_ButtonsOkCancel = 4,
        e_ButtonsAcceptDecline = 5,
    };
    enum ButtonID_e : int32_t
    {
        e_ButtonIDOk = 0,
        e_ButtonIDYes = 0,
        e_ButtonIDAccept = 0,
        e_ButtonIDNo = 1,
        e_ButtonIDCancel = 1,
        e_ButtonIDReject = 1,
    };
};

class ASDialogBox : public PtrTarget, public SignalTarget
{
public:
    using CreatedObserver = std::function<void(const Ptr<ASDialogBox>&)>;

    ASDialogBox(const String& text, DialogBox_c::StandardButtons_e buttons);
    ~ASDialogBox() override;

    static Ptr<ASDialogBox> Create(const String& text, DialogBox_c::StandardButtons_e buttons);
    // Told about every box Create makes (tests); an empty function removes the observer.
    static void SetCreatedObserver(CreatedObserver observer);

    // Shows the box; `userData` comes back with the answer. Keeps the box alive until answered.
    void Activate(const Variant& userData);
    void SetIgnoreHideModule(bool ignore) { m_bIgnoreHideModule = ignore; }
    void SetBlockMovement(bool block) { m_bBlockMovement = block; }
    void SetText(const String& text) { m_Text = text; }
    // Closes without an answer.
    void Close();
    // The player's answer: releases the movement block, emits SignalSelected, closes.
    void Respond(int32_t button);

    const String& GetText() const { return m_Text; }
    DialogBox_c::StandardButtons_e GetButtons() const { return m_Buttons; }
    bool IsActive() const { return m_bActive; }
    bool IgnoresHideModule() const { return m_bIgnoreHideModule; }
    bool BlocksMovement() const { return m_bBlockMovement; }

    Variant m_UserData;
    Signal<void, int32_t, const Variant&> SignalSelected;

private:
    String m_Text;
    DialogBox_c::StandardButtons_e m_Buttons;
    bool m_bActive = false;
    bool m_bIgnoreHideModule = false;
    bool m_bBlockMovement = false;
    // The reference an active box holds on itself until it closes.
    Ptr<ASDialogBox> m_SelfWhileActive;
};
