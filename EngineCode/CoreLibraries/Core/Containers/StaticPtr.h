#pragma once
// Holder of one object in static storage that is created and destroyed when its owner says so.
// Static storage starts zeroed, so a holder is valid and empty before any code runs: it needs no
// dynamic initialiser and imposes no order of static initialisation. Nothing here allocates.
//
// Misuse (double construction, access while empty) is reported through the assertion handler
// and then leaves the holder as it was.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace staticptr_detail
{
inline constexpr const char* k_StaticPtrFile = "EngineCode/CoreLibraries/Core/Containers/StaticPtr";
}

template <typename T> class StaticPtr
{
public:
    // Constructs T with the given arguments; returns the object, or null after reporting a
    // second construction. A single argument that builds the object in the storage (callable as
    // T*(void*)) goes to the placement form below instead.
    template <typename... Args>
        requires(!(sizeof...(Args) == 1 && (std::is_invocable_r_v<T*, Args, void*> && ...)))
    T* Construct(Args&&... args)
    {
        if (m_Initialized)
        {
            HandleAssert("!m_Initialized", staticptr_detail::k_StaticPtrFile, 85, e_AssertSilent);
            return nullptr;
        }
        T* object = ::new (static_cast<void*>(m_Storage)) T(std::forward<Args>(args)...);
        m_Initialized = true;
        return object;
    }

    // Lets a callable build the object (it receives the storage and returns the object or
    // null); the holder counts as constructed exactly when the result is not null. An empty
    // callable throws std::bad_function_call.
    T* Construct(const std::function<T*(void*)>& placementConstruct)
    {
        if (m_Initialized)
        {
            HandleAssert("!m_Initialized", staticptr_detail::k_StaticPtrFile, 90, e_AssertSilent);
            return nullptr;
        }
        T* object = placementConstruct(static_cast<void*>(m_Storage));
        m_Initialized = object != nullptr;
        return object;
    }

    // Reports access to an empty holder; the storage is returned all the same so that the
    // caller does not read through a null reference.
    T& Get()
    {
        if (!m_Initialized)
            HandleAssert("m_Initialized", staticptr_detail::k_StaticPtrFile, 31, e_AssertSilent);
        return *std::launder(reinterpret_cast<T*>(m_Storage));
    }
    const T& Get() const
    {
        if (!m_Initialized)
            HandleAssert("m_Initialized", staticptr_detail::k_StaticPtrFile, 31, e_AssertSilent);
        return *std::launder(reinterpret_cast<const T*>(m_Storage));
    }

    // Clears the flag before the destructor runs, so the destructor cannot reach the object
    // through Get without a report.
    void Destroy()
    {
        if (!m_Initialized)
            return;
        m_Initialized = false;
        std::launder(reinterpret_cast<T*>(m_Storage))->~T();
    }

    // Value-initialised members keep the holder constant-initialised (it lands in zeroed static
    // storage with no dynamic initialiser) under every compiler.
    alignas(T) unsigned char m_Storage[sizeof(T)]{};
    bool m_Initialized{};
};

// Drives a holder's lifetime from a function-local static: constructs the object when the
// guard is built and destroys it at process exit, in reverse order of first use.
template <typename T> class StaticPtrLifetime
{
public:
    explicit StaticPtrLifetime(StaticPtr<T>& holder) : m_Holder(&holder) { m_Holder->Construct(); }
    ~StaticPtrLifetime() { m_Holder->Destroy(); }
    StaticPtrLifetime(const StaticPtrLifetime&) = delete;
    StaticPtrLifetime& operator=(const StaticPtrLifetime&) = delete;

private:
    StaticPtr<T>* m_Holder;
};
