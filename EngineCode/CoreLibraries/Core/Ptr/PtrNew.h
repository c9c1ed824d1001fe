#pragma once
// ptr_new: allocates one T, constructs it from the arguments and hands it to its first Ptr
// (ptr_new_cast), so that the first reference is added and the construction marker removed in
// one place.
//
// Storage comes from T's own allocation function when it has one (classes of the Flash UI kit
// allocate from the kit's heap), else from the global nothrow allocation. No storage gives an
// empty Ptr without running the constructor or preparing any argument. A throwing constructor
// gives the storage back through the matching deallocation and the exception passes on.
//
// Arguments are taken by constant reference and passed to the constructor as they are: a Ptr
// the constructor takes by value is copied by the Ptr copy rule; a literal given where it takes
// a String becomes a temporary String. Takes no lock; any thread.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"

#include <cstddef>
#include <new>

namespace ptr_detail
{
template <typename T>
concept HasNothrowClassNew = requires
{
    T::operator new(sizeof(T), std::nothrow);
};
template <typename T>
concept HasClassNew = requires
{
    T::operator new(sizeof(T));
};
template <typename T>
concept HasClassDelete = requires(void* p)
{
    T::operator delete(p);
};

inline constexpr bool IsOverAligned(std::size_t alignment)
{
    return alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__;
}

template <typename T> void* AllocateFor() noexcept
{
    if constexpr (HasNothrowClassNew<T>)
    {
        return T::operator new(sizeof(T), std::nothrow);
    }
    else if constexpr (HasClassNew<T>)
    {
        // A class allocation function without a nothrow form reports failure either way.
        try
        {
            return T::operator new(sizeof(T));
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }
    else if constexpr (IsOverAligned(alignof(T)))
    {
        return ::operator new(sizeof(T), std::align_val_t(alignof(T)), std::nothrow);
    }
    else
    {
        // The nothrow form: the program's operator new never returns null.
        return ::operator new(sizeof(T), std::nothrow);
    }
}

template <typename T> void DeallocateFor(void* p) noexcept
{
    if constexpr (HasNothrowClassNew<T> || HasClassNew<T>)
    {
        if constexpr (HasClassDelete<T>)
            T::operator delete(p);
        else
            T::operator delete(p, sizeof(T));
    }
    else if constexpr (IsOverAligned(alignof(T)))
    {
        ::operator delete(p, std::align_val_t(alignof(T)));
    }
    else
    {
        ::operator delete(p);
    }
}
} // namespace ptr_detail

template <typename T, typename... Args> Ptr<T> ptr_new(const Args&... args)
{
    void* storage = ptr_detail::AllocateFor<T>();
    T* object = nullptr;
    if (storage != nullptr)
    {
        try
        {
            object = ::new (storage) T(args...);
        }
        catch (...)
        {
            ptr_detail::DeallocateFor<T>(storage);
            throw;
        }
    }
    return ptr_new_cast(object);
}
