#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/ASDialogBox.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <atomic>

namespace
{
ASDialogBox::CreatedObserver& Observer()
{
    static ASDialogBox::CreatedObserver* s_pObserver = new ASDialogBox::CreatedObserver();
    return *s_pObserver;
}
} // namespace

ASDialogBox::ASDialogBox(const String& text, DialogBox_c::StandardButtons_e buttons) : m_Text(text), m_Buttons(buttons)
{
}

ASDialogBox::~ASDialogBox() = default;

Ptr<ASDialogBox> ASDialogBox::Create(const String& text, DialogBox_c::StandardButtons_e buttons)
{
    Ptr<ASDialogBox> box = ptr_new<ASDialogBox>(text, buttons);
    if (box && Observer())
        Observer()(box);
    return box;
}

void ASDialogBox::SetCreatedObserver(CreatedObserver observer)
{
    Observer() = std::move(observer);
}

void ASDialogBox::Activate(const Variant& userData)
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::GUI, "%s",
                 "ASDialogBox: the Flash UI is not there yet; dialog boxes are not shown.\n");
    m_UserData = userData;
    m_bActive = true;
    m_SelfWhileActive = Ptr<ASDialogBox>(this);
}

void ASDialogBox::Close()
{
    m_bActive = false;
    // May release the last reference: nothing of this object is touched afterwards.
    Ptr<ASDialogBox> self = std::move(m_SelfWhileActive);
}

void ASDialogBox::Respond(int32_t button)
{
    // Kept alive through the answer, whatever the handlers drop.
    Ptr<ASDialogBox> keep(this);
    m_bBlockMovement = false;
    const Variant userData = m_UserData;
    SignalSelected.Emit(button, userData);
    Close();
}
