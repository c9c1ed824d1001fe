#include "PavoCode/client/ShellThreads.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

uint32_t EngineThread::ThreadFn()
{
    dbPrintf(dbCODEWARNING, CodeName::Main, "%s",
             "EngineThread: the engine frame loop is not there yet; the thread ends.\n");
    return 1;
}

uint32_t RenderThread::ThreadFn()
{
    dbPrintf(dbCODEWARNING, CodeName::Main, "%s",
             "RenderThread: the render frame loop is not there yet; the thread ends.\n");
    return 1;
}
