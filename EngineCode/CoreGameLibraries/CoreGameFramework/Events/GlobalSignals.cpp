#include "EngineCode/CoreGameLibraries/CoreGameFramework/Events/GlobalSignals.h"

GlobalSignals& GlobalSignals::GetInstance()
{
    static GlobalSignals* s_pSignals = new GlobalSignals();
    return *s_pSignals;
}
