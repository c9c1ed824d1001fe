#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/FlashClipManager.h"

namespace
{
int32_t s_LayoutMode = 0;
} // namespace

int32_t FlashClipManager::GetLayoutMode()
{
    return s_LayoutMode;
}

void FlashClipManager::SetLayoutMode(int32_t mode)
{
    if (mode == s_LayoutMode)
        return;
    s_LayoutMode = mode;
    GetLayoutModeChangedSignal().Emit(mode);
}

Signal<void, int32_t>& FlashClipManager::GetLayoutModeChangedSignal()
{
    static auto* s_pSignal = new Signal<void, int32_t>();
    return *s_pSignal;
}
