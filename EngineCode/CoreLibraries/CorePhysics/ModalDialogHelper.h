#pragma once
// The global modal-dialog announcement: while at least one ModalDialogHelper lives, the signal
// has announced true. The first helper to come announces true, the last one to go announces
// false; helpers in between announce nothing. Windows that must not cover a modal dialog (the
// embedded browser) listen to the signal.
//
// Threads: the thread that pumps the windows (the signal's slots run on the creating thread);
// the count itself is atomic.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>

class ModalDialogHelper
{
public:
    ModalDialogHelper();
    ~ModalDialogHelper();
    ModalDialogHelper(const ModalDialogHelper&) = delete;
    ModalDialogHelper& operator=(const ModalDialogHelper&) = delete;

    // True while a modal dialog is up, false when the last one ended.
    static Signal<void, bool>& GetModalDialogSignal();
    static int32_t GetActiveCount();
};
