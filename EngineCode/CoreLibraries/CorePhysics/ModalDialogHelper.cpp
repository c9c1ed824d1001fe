#include "EngineCode/CoreLibraries/CorePhysics/ModalDialogHelper.h"

#include <atomic>

namespace
{
std::atomic<int32_t> g_ActiveCount{0};
} // namespace

ModalDialogHelper::ModalDialogHelper()
{
    if (g_ActiveCount.fetch_add(1) == 0)
        GetModalDialogSignal().Emit(true);
}

ModalDialogHelper::~ModalDialogHelper()
{
    if (g_ActiveCount.fetch_sub(1) == 1)
        GetModalDialogSignal().Emit(false);
}

Signal<void, bool>& ModalDialogHelper::GetModalDialogSignal()
{
    static Signal<void, bool>* s_pSignal = new Signal<void, bool>();
    return *s_pSignal;
}

int32_t ModalDialogHelper::GetActiveCount()
{
    return g_ActiveCount.load();
}
