// Reference copy/release and weak lock of the engine's Ptr/WeakPtr against std::shared_ptr /
// std::weak_ptr and boost::intrusive_ptr. Every thread works on the same object, so the
// multi-threaded runs measure the contended count (and, for weak locks, the notifier lock).

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/Ptr/WeakPtr.h"

#include <benchmark/benchmark.h>
#include <boost/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <memory>

namespace
{
class EngineObject : public PtrTarget
{
public:
    int m_Value = 1;
};

class BoostObject : public boost::intrusive_ref_counter<BoostObject, boost::thread_safe_counter>
{
public:
    int m_Value = 1;
};

struct StdObject
{
    int m_Value = 1;
};

// One object per kind for the whole run; each benchmark thread takes its own handle to it.
EngineObject* SharedEngineObject()
{
    static Ptr<EngineObject> s_Object = ptr_new<EngineObject>();
    return s_Object.Get();
}
BoostObject* SharedBoostObject()
{
    static boost::intrusive_ptr<BoostObject> s_Object(new BoostObject);
    return s_Object.get();
}
const std::shared_ptr<StdObject>& SharedStdObject()
{
    static const std::shared_ptr<StdObject> s_Object = std::make_shared<StdObject>();
    return s_Object;
}

void BM_PtrCopyRelease(benchmark::State& state)
{
    Ptr<EngineObject> local(SharedEngineObject());
    for (auto _ : state)
    {
        Ptr<EngineObject> copy = local;
        benchmark::DoNotOptimize(copy.Get());
    }
}

void BM_BoostIntrusiveCopyRelease(benchmark::State& state)
{
    boost::intrusive_ptr<BoostObject> local(SharedBoostObject());
    for (auto _ : state)
    {
        boost::intrusive_ptr<BoostObject> copy = local;
        benchmark::DoNotOptimize(copy.get());
    }
}

void BM_SharedPtrCopyRelease(benchmark::State& state)
{
    std::shared_ptr<StdObject> local = SharedStdObject();
    for (auto _ : state)
    {
        std::shared_ptr<StdObject> copy = local;
        benchmark::DoNotOptimize(copy.get());
    }
}

void BM_WeakPtrLock(benchmark::State& state)
{
    WeakPtr<EngineObject> weak(SharedEngineObject());
    for (auto _ : state)
    {
        Ptr<EngineObject> locked = weak.Lock();
        benchmark::DoNotOptimize(locked.Get());
    }
}

void BM_StdWeakPtrLock(benchmark::State& state)
{
    std::weak_ptr<StdObject> weak = SharedStdObject();
    for (auto _ : state)
    {
        std::shared_ptr<StdObject> locked = weak.lock();
        benchmark::DoNotOptimize(locked.get());
    }
}

// Creation of an object with its first reference, for scale.
void BM_PtrNew(benchmark::State& state)
{
    for (auto _ : state)
    {
        Ptr<EngineObject> object = ptr_new<EngineObject>();
        benchmark::DoNotOptimize(object.Get());
    }
}

void BM_MakeShared(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::shared_ptr<StdObject> object = std::make_shared<StdObject>();
        benchmark::DoNotOptimize(object.get());
    }
}
} // namespace

BENCHMARK(BM_PtrCopyRelease)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_BoostIntrusiveCopyRelease)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SharedPtrCopyRelease)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_WeakPtrLock)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_StdWeakPtrLock)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PtrNew)->Threads(1)->UseRealTime();
BENCHMARK(BM_MakeShared)->Threads(1)->UseRealTime();

BENCHMARK_MAIN();
