#pragma once
// Typed signals and slots.
//
//   Signal<void, int, float> changed;          // the two-argument signal Signal2<void, int, float>
//   changed.Connect(&widget, &Widget::OnValue); // OnValue may take (), (int) or (int, float)
//   if (!changed.Emit(1, 2.5f)) return;        // false: a slot destroyed the signal
//
// Slots run newest first. A slot takes the signal's first K argument types (K up to the signal's
// count) and receives the leading K arguments; every slot gets its own copy of by-value
// arguments. Member slots bind to objects derived from SignalTarget, which delete their slots
// when they die. Emission allocates nothing and locks nothing; connecting allocates one slot
// with the global operator new. See SignalSystem.h for ownership and re-entry rules.

#include "EngineCode/CoreLibraries/Core/Signals/SignalSystem.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

// Marks the trailing, unused argument types of Signal and VFConnector.
struct SignalUnusedArg
{
};

namespace signal_detail
{
template <class... T> struct TypeList
{
};

template <class Tuple, class Indices> struct PickTypes;
template <class Tuple, size_t... I> struct PickTypes<Tuple, std::index_sequence<I...>>
{
    using type = TypeList<std::tuple_element_t<I, Tuple>...>;
};

// True when Params are exactly the first sizeof...(Params) types of Args.
template <class... Args> struct Leading
{
    template <class... Params> static constexpr bool Are()
    {
        if constexpr (sizeof...(Params) > sizeof...(Args))
            return false;
        else
            return std::is_same_v<
                TypeList<Params...>,
                typename PickTypes<std::tuple<Args...>, std::make_index_sequence<sizeof...(Params)>>::type>;
    }
};

// The callable kinds a concrete slot holds.
template <class R, class... A> struct StaticSignature
{
    using Target = SignalTarget;
    using Function = R (*)(A...);
    static R Invoke(Function function, SignalTarget*, A... args) { return function(std::forward<A>(args)...); }
};

// g++'s vptr sanitizer checks the this-adjusted address of a call through a member pointer of a
// base class against the derived class and reports every such call, so the two member calls opt
// out of that one check; handlers of a base class reached through a derived target are intended.
#if defined(__GNUC__)
#define PAVO_SIGNAL_MEMBER_CALL __attribute__((no_sanitize("vptr")))
#else
#define PAVO_SIGNAL_MEMBER_CALL
#endif

template <class T, class R, class... A> struct MemberSignature
{
    using Target = T;
    using Function = R (T::*)(A...);
    PAVO_SIGNAL_MEMBER_CALL static R Invoke(Function function, SignalTarget* target, A... args)
    {
        return (static_cast<T*>(target)->*function)(std::forward<A>(args)...);
    }
};

template <class T, class R, class... A> struct ConstMemberSignature
{
    using Target = T;
    using Function = R (T::*)(A...) const;
    PAVO_SIGNAL_MEMBER_CALL static R Invoke(Function function, SignalTarget* target, A... args)
    {
        return (static_cast<const T*>(target)->*function)(std::forward<A>(args)...);
    }
};

// The abstract slot of one signature.
template <class R, class... A> class TypedSlot : public SlotBase
{
public:
    virtual R Call(A... args) = 0;

protected:
    TypedSlot(SignalBase* signal, SignalTarget* target) : SlotBase(signal, target, sizeof...(A)) {}
};

// The concrete slot: a callable of kind Sig bound to a target of class T. Derived is the named
// SlotFullN class, so that a clone has the class of its original.
template <class Derived, class T, class Sig, class Abstract, class R, class... A> class FullSlot : public Abstract
{
public:
    using Function = typename Sig::Function;

    FullSlot(SignalBase* signal, T* target, Function function)
        : Abstract(signal, static_cast<SignalTarget*>(target)), m_Function(function)
    {
    }

    SlotBase* Clone(SignalBase* signal) const override
    {
        return new Derived(signal, static_cast<T*>(this->GetTarget()), m_Function);
    }

    R Call(A... args) override { return Sig::Invoke(m_Function, this->GetTarget(), std::forward<A>(args)...); }

    Function GetFunction() const { return m_Function; }

private:
    Function m_Function;
};
} // namespace signal_detail

// Abstract slots by argument count.
template <class R> class Slot0 : public signal_detail::TypedSlot<R>
{
protected:
    using signal_detail::TypedSlot<R>::TypedSlot;
};
template <class R, class A1> class Slot1 : public signal_detail::TypedSlot<R, A1>
{
protected:
    using signal_detail::TypedSlot<R, A1>::TypedSlot;
};
template <class R, class A1, class A2> class Slot2 : public signal_detail::TypedSlot<R, A1, A2>
{
protected:
    using signal_detail::TypedSlot<R, A1, A2>::TypedSlot;
};
template <class R, class A1, class A2, class A3> class Slot3 : public signal_detail::TypedSlot<R, A1, A2, A3>
{
protected:
    using signal_detail::TypedSlot<R, A1, A2, A3>::TypedSlot;
};
template <class R, class A1, class A2, class A3, class A4>
class Slot4 : public signal_detail::TypedSlot<R, A1, A2, A3, A4>
{
protected:
    using signal_detail::TypedSlot<R, A1, A2, A3, A4>::TypedSlot;
};
template <class R, class A1, class A2, class A3, class A4, class A5>
class Slot5 : public signal_detail::TypedSlot<R, A1, A2, A3, A4, A5>
{
protected:
    using signal_detail::TypedSlot<R, A1, A2, A3, A4, A5>::TypedSlot;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6>
class Slot6 : public signal_detail::TypedSlot<R, A1, A2, A3, A4, A5, A6>
{
protected:
    using signal_detail::TypedSlot<R, A1, A2, A3, A4, A5, A6>::TypedSlot;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
class Slot7 : public signal_detail::TypedSlot<R, A1, A2, A3, A4, A5, A6, A7>
{
protected:
    using signal_detail::TypedSlot<R, A1, A2, A3, A4, A5, A6, A7>::TypedSlot;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8>
class Slot8 : public signal_detail::TypedSlot<R, A1, A2, A3, A4, A5, A6, A7, A8>
{
protected:
    using signal_detail::TypedSlot<R, A1, A2, A3, A4, A5, A6, A7, A8>::TypedSlot;
};

namespace signal_detail
{
template <class R, class... A> struct SlotClassOf;
template <class R> struct SlotClassOf<R>
{
    using type = Slot0<R>;
};
template <class R, class A1> struct SlotClassOf<R, A1>
{
    using type = Slot1<R, A1>;
};
template <class R, class A1, class A2> struct SlotClassOf<R, A1, A2>
{
    using type = Slot2<R, A1, A2>;
};
template <class R, class A1, class A2, class A3> struct SlotClassOf<R, A1, A2, A3>
{
    using type = Slot3<R, A1, A2, A3>;
};
template <class R, class A1, class A2, class A3, class A4> struct SlotClassOf<R, A1, A2, A3, A4>
{
    using type = Slot4<R, A1, A2, A3, A4>;
};
template <class R, class A1, class A2, class A3, class A4, class A5> struct SlotClassOf<R, A1, A2, A3, A4, A5>
{
    using type = Slot5<R, A1, A2, A3, A4, A5>;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6>
struct SlotClassOf<R, A1, A2, A3, A4, A5, A6>
{
    using type = Slot6<R, A1, A2, A3, A4, A5, A6>;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
struct SlotClassOf<R, A1, A2, A3, A4, A5, A6, A7>
{
    using type = Slot7<R, A1, A2, A3, A4, A5, A6, A7>;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8>
struct SlotClassOf<R, A1, A2, A3, A4, A5, A6, A7, A8>
{
    using type = Slot8<R, A1, A2, A3, A4, A5, A6, A7, A8>;
};

template <class Derived, class T, class Sig, class R, class... A>
using FullSlotOf = FullSlot<Derived, T, Sig, typename SlotClassOf<R, A...>::type, R, A...>;
} // namespace signal_detail

// Callable kinds, named by argument count. The last parameter is the target class (SignalTarget
// for free functions).
template <class R, class T> using SignalSignatureStat0 = signal_detail::StaticSignature<R>;
template <class R, class A1, class T> using SignalSignatureStat1 = signal_detail::StaticSignature<R, A1>;
template <class R, class A1, class A2, class T> using SignalSignatureStat2 = signal_detail::StaticSignature<R, A1, A2>;
template <class R, class A1, class A2, class A3, class T>
using SignalSignatureStat3 = signal_detail::StaticSignature<R, A1, A2, A3>;
template <class R, class A1, class A2, class A3, class A4, class T>
using SignalSignatureStat4 = signal_detail::StaticSignature<R, A1, A2, A3, A4>;
template <class R, class A1, class A2, class A3, class A4, class A5, class T>
using SignalSignatureStat5 = signal_detail::StaticSignature<R, A1, A2, A3, A4, A5>;
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class T>
using SignalSignatureStat6 = signal_detail::StaticSignature<R, A1, A2, A3, A4, A5, A6>;
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class T>
using SignalSignatureStat7 = signal_detail::StaticSignature<R, A1, A2, A3, A4, A5, A6, A7>;
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8, class T>
using SignalSignatureStat8 = signal_detail::StaticSignature<R, A1, A2, A3, A4, A5, A6, A7, A8>;

template <class R, class T> using SignalSignatureObj0 = signal_detail::MemberSignature<T, R>;
template <class R, class A1, class T> using SignalSignatureObj1 = signal_detail::MemberSignature<T, R, A1>;
template <class R, class A1, class A2, class T>
using SignalSignatureObj2 = signal_detail::MemberSignature<T, R, A1, A2>;
template <class R, class A1, class A2, class A3, class T>
using SignalSignatureObj3 = signal_detail::MemberSignature<T, R, A1, A2, A3>;
template <class R, class A1, class A2, class A3, class A4, class T>
using SignalSignatureObj4 = signal_detail::MemberSignature<T, R, A1, A2, A3, A4>;
template <class R, class A1, class A2, class A3, class A4, class A5, class T>
using SignalSignatureObj5 = signal_detail::MemberSignature<T, R, A1, A2, A3, A4, A5>;
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class T>
using SignalSignatureObj6 = signal_detail::MemberSignature<T, R, A1, A2, A3, A4, A5, A6>;
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class T>
using SignalSignatureObj7 = signal_detail::MemberSignature<T, R, A1, A2, A3, A4, A5, A6, A7>;
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8, class T>
using SignalSignatureObj8 = signal_detail::MemberSignature<T, R, A1, A2, A3, A4, A5, A6, A7, A8>;

template <class R, class T> using SignalSignatureConstObj0 = signal_detail::ConstMemberSignature<T, R>;
template <class R, class A1, class T> using SignalSignatureConstObj1 = signal_detail::ConstMemberSignature<T, R, A1>;
template <class R, class A1, class A2, class T>
using SignalSignatureConstObj2 = signal_detail::ConstMemberSignature<T, R, A1, A2>;
template <class R, class A1, class A2, class A3, class T>
using SignalSignatureConstObj3 = signal_detail::ConstMemberSignature<T, R, A1, A2, A3>;
template <class R, class A1, class A2, class A3, class A4, class T>
using SignalSignatureConstObj4 = signal_detail::ConstMemberSignature<T, R, A1, A2, A3, A4>;
template <class R, class A1, class A2, class A3, class A4, class A5, class T>
using SignalSignatureConstObj5 = signal_detail::ConstMemberSignature<T, R, A1, A2, A3, A4, A5>;
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class T>
using SignalSignatureConstObj6 = signal_detail::ConstMemberSignature<T, R, A1, A2, A3, A4, A5, A6>;
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class T>
using SignalSignatureConstObj7 = signal_detail::ConstMemberSignature<T, R, A1, A2, A3, A4, A5, A6, A7>;
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8, class T>
using SignalSignatureConstObj8 = signal_detail::ConstMemberSignature<T, R, A1, A2, A3, A4, A5, A6, A7, A8>;

// Concrete slots by argument count: (signal, target, callable). T is SignalTarget and the target
// null for a free function.
template <class T, class Sig, class R>
class SlotFull0 final : public signal_detail::FullSlotOf<SlotFull0<T, Sig, R>, T, Sig, R>
{
public:
    using signal_detail::FullSlotOf<SlotFull0, T, Sig, R>::FullSlotOf;
};
template <class T, class Sig, class R, class A1>
class SlotFull1 final : public signal_detail::FullSlotOf<SlotFull1<T, Sig, R, A1>, T, Sig, R, A1>
{
public:
    using signal_detail::FullSlotOf<SlotFull1, T, Sig, R, A1>::FullSlotOf;
};
template <class T, class Sig, class R, class A1, class A2>
class SlotFull2 final : public signal_detail::FullSlotOf<SlotFull2<T, Sig, R, A1, A2>, T, Sig, R, A1, A2>
{
public:
    using signal_detail::FullSlotOf<SlotFull2, T, Sig, R, A1, A2>::FullSlotOf;
};
template <class T, class Sig, class R, class A1, class A2, class A3>
class SlotFull3 final : public signal_detail::FullSlotOf<SlotFull3<T, Sig, R, A1, A2, A3>, T, Sig, R, A1, A2, A3>
{
public:
    using signal_detail::FullSlotOf<SlotFull3, T, Sig, R, A1, A2, A3>::FullSlotOf;
};
template <class T, class Sig, class R, class A1, class A2, class A3, class A4>
class SlotFull4 final
    : public signal_detail::FullSlotOf<SlotFull4<T, Sig, R, A1, A2, A3, A4>, T, Sig, R, A1, A2, A3, A4>
{
public:
    using signal_detail::FullSlotOf<SlotFull4, T, Sig, R, A1, A2, A3, A4>::FullSlotOf;
};
template <class T, class Sig, class R, class A1, class A2, class A3, class A4, class A5>
class SlotFull5 final
    : public signal_detail::FullSlotOf<SlotFull5<T, Sig, R, A1, A2, A3, A4, A5>, T, Sig, R, A1, A2, A3, A4, A5>
{
public:
    using signal_detail::FullSlotOf<SlotFull5, T, Sig, R, A1, A2, A3, A4, A5>::FullSlotOf;
};
template <class T, class Sig, class R, class A1, class A2, class A3, class A4, class A5, class A6>
class SlotFull6 final
    : public signal_detail::FullSlotOf<SlotFull6<T, Sig, R, A1, A2, A3, A4, A5, A6>, T, Sig, R, A1, A2, A3, A4, A5, A6>
{
public:
    using signal_detail::FullSlotOf<SlotFull6, T, Sig, R, A1, A2, A3, A4, A5, A6>::FullSlotOf;
};
template <class T, class Sig, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
class SlotFull7 final : public signal_detail::FullSlotOf<SlotFull7<T, Sig, R, A1, A2, A3, A4, A5, A6, A7>, T, Sig, R,
                                                         A1, A2, A3, A4, A5, A6, A7>
{
public:
    using signal_detail::FullSlotOf<SlotFull7, T, Sig, R, A1, A2, A3, A4, A5, A6, A7>::FullSlotOf;
};
template <class T, class Sig, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8>
class SlotFull8 final : public signal_detail::FullSlotOf<SlotFull8<T, Sig, R, A1, A2, A3, A4, A5, A6, A7, A8>, T, Sig,
                                                         R, A1, A2, A3, A4, A5, A6, A7, A8>
{
public:
    using signal_detail::FullSlotOf<SlotFull8, T, Sig, R, A1, A2, A3, A4, A5, A6, A7, A8>::FullSlotOf;
};

namespace signal_detail
{
template <class T, class Sig, class R, class... A> struct SlotFullOf;
template <class T, class Sig, class R> struct SlotFullOf<T, Sig, R>
{
    using type = SlotFull0<T, Sig, R>;
};
template <class T, class Sig, class R, class A1> struct SlotFullOf<T, Sig, R, A1>
{
    using type = SlotFull1<T, Sig, R, A1>;
};
template <class T, class Sig, class R, class A1, class A2> struct SlotFullOf<T, Sig, R, A1, A2>
{
    using type = SlotFull2<T, Sig, R, A1, A2>;
};
template <class T, class Sig, class R, class A1, class A2, class A3> struct SlotFullOf<T, Sig, R, A1, A2, A3>
{
    using type = SlotFull3<T, Sig, R, A1, A2, A3>;
};
template <class T, class Sig, class R, class A1, class A2, class A3, class A4>
struct SlotFullOf<T, Sig, R, A1, A2, A3, A4>
{
    using type = SlotFull4<T, Sig, R, A1, A2, A3, A4>;
};
template <class T, class Sig, class R, class A1, class A2, class A3, class A4, class A5>
struct SlotFullOf<T, Sig, R, A1, A2, A3, A4, A5>
{
    using type = SlotFull5<T, Sig, R, A1, A2, A3, A4, A5>;
};
template <class T, class Sig, class R, class A1, class A2, class A3, class A4, class A5, class A6>
struct SlotFullOf<T, Sig, R, A1, A2, A3, A4, A5, A6>
{
    using type = SlotFull6<T, Sig, R, A1, A2, A3, A4, A5, A6>;
};
template <class T, class Sig, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
struct SlotFullOf<T, Sig, R, A1, A2, A3, A4, A5, A6, A7>
{
    using type = SlotFull7<T, Sig, R, A1, A2, A3, A4, A5, A6, A7>;
};
template <class T, class Sig, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8>
struct SlotFullOf<T, Sig, R, A1, A2, A3, A4, A5, A6, A7, A8>
{
    using type = SlotFull8<T, Sig, R, A1, A2, A3, A4, A5, A6, A7, A8>;
};

template <class R, class... B>
using StaticSlot = typename SlotFullOf<SignalTarget, StaticSignature<R, B...>, R, B...>::type;
template <class T, class R, class... B>
using MemberSlot = typename SlotFullOf<T, MemberSignature<T, R, B...>, R, B...>::type;
template <class T, class R, class... B>
using ConstMemberSlot = typename SlotFullOf<T, ConstMemberSignature<T, R, B...>, R, B...>::type;

// Typed emission and connection for a signal of result R and arguments A.
template <class R, class... A> class TypedSignal : public SignalBase
{
public:
    static constexpr uint32_t k_ArgCount = sizeof...(A);
    static_assert(k_ArgCount <= 8, "a signal takes at most eight arguments");
    static_assert((!std::is_rvalue_reference_v<A> && ...), "every slot receives the arguments, so none may be moved");

    // Calls every slot, newest first. True when the emission ran to its end (also for an empty
    // signal); false when a slot destroyed this signal, in which case the signal must not be
    // touched any more.
    bool Emit(A... args)
    {
        if (IsEmpty())
            return true;
        SignalEmitScope scope(GetFirstSlot(), this);
        Arguments arguments(args...);
        do
        {
            SlotBase* slot = scope.m_Cursor;
            // Moved on before the call: the slot may disconnect or destroy itself.
            scope.m_Cursor = slot->GetNextInSignal();
            CallByCount<0>(slot, arguments);
            if (scope.m_Signal == nullptr)
                return false;
        } while (scope.m_Cursor != nullptr);
        return true;
    }

    // Member function of the target's class or of one of its bases, taking the signal's first K
    // argument types. Connecting the same pair twice makes two slots.
    template <class T, class C, class... B> void Connect(T* target, R (C::*function)(B...))
    {
        CheckParameters<B...>();
        R (T::*own)(B...) = function;
        AddSlot(new MemberSlot<T, R, B...>(this, target, own));
    }
    template <class T, class C, class... B> void Connect(T* target, R (C::*function)(B...) const)
    {
        CheckParameters<B...>();
        R (T::*own)(B...) const = function;
        AddSlot(new ConstMemberSlot<T, R, B...>(this, target, own));
    }
    template <class... B> void Connect(R (*function)(B...))
    {
        CheckParameters<B...>();
        AddSlot(new StaticSlot<R, B...>(this, nullptr, function));
    }

    // Connects unless a slot with the same function (and target) is already connected.
    template <class... B> void ConnectStatic(R (*function)(B...))
    {
        if (FindStatic(function) == nullptr)
            Connect(function);
    }
    template <class T, class C, class... B> void ConnectUnique(T* target, R (C::*function)(B...))
    {
        R (T::*own)(B...) = function;
        if (FindMember<MemberSlot<T, R, B...>>(target, own) == nullptr)
            Connect(target, own);
    }
    template <class T, class C, class... B> void ConnectUnique(T* target, R (C::*function)(B...) const)
    {
        R (T::*own)(B...) const = function;
        if (FindMember<ConstMemberSlot<T, R, B...>>(target, own) == nullptr)
            Connect(target, own);
    }

    // Deletes the newest slot with this target and function (matched with the target class and
    // function class that connected it); nothing when none matches.
    template <class T, class C, class... B> void Disconnect(T* target, R (C::*function)(B...))
    {
        R (T::*own)(B...) = function;
        RemoveSlot(FindMember<MemberSlot<T, R, B...>>(target, own), true);
    }
    template <class T, class C, class... B> void Disconnect(T* target, R (C::*function)(B...) const)
    {
        R (T::*own)(B...) const = function;
        RemoveSlot(FindMember<ConstMemberSlot<T, R, B...>>(target, own), true);
    }
    template <class... B> void Disconnect(R (*function)(B...)) { RemoveSlot(FindStatic(function), true); }

protected:
    using Arguments = std::tuple<A&...>;

    // Calls a slot taking the first K arguments; slots wanting more than the signal has are
    // never called.
    template <size_t K> static void CallByCount(SlotBase* slot, Arguments& arguments)
    {
        if (slot->GetArgCount() == K)
            CallLeading(slot, arguments, std::make_index_sequence<K>{});
        else if constexpr (K < sizeof...(A))
            CallByCount<K + 1>(slot, arguments);
    }

    template <size_t... I> static R CallLeading(SlotBase* slot, Arguments& arguments, std::index_sequence<I...>)
    {
        using Abstract = TypedSlot<R, std::tuple_element_t<I, std::tuple<A...>>...>;
        // std::get on a tuple of references gives lvalues, so each slot copies by-value arguments.
        return static_cast<Abstract*>(slot)->Call(std::get<I>(arguments)...);
    }

private:
    template <class... B> static constexpr void CheckParameters()
    {
        static_assert(Leading<A...>::template Are<B...>(),
                      "a slot takes the signal's first K argument types, K at most the signal's count");
    }

    template <class SlotType, class T, class Function> SlotBase* FindMember(T* target, Function function) const
    {
        SignalTarget* base = target;
        for (SlotBase* slot = GetFirstSlot(); slot != nullptr; slot = slot->GetNextInSignal())
        {
            if (slot->GetTarget() != base)
                continue;
            const auto* typed = dynamic_cast<const SlotType*>(slot);
            if (typed != nullptr && typed->GetFunction() == function)
                return slot;
        }
        return nullptr;
    }

    template <class... B> SlotBase* FindStatic(R (*function)(B...)) const
    {
        for (SlotBase* slot = GetFirstSlot(); slot != nullptr; slot = slot->GetNextInSignal())
        {
            if (slot->GetTarget() != nullptr)
                continue;
            const auto* typed = dynamic_cast<const StaticSlot<R, B...>*>(slot);
            if (typed != nullptr && typed->GetFunction() == function)
                return slot;
        }
        return nullptr;
    }
};
} // namespace signal_detail

// Typed signals by argument count.
template <class R> class Signal0 : public signal_detail::TypedSignal<R>
{
};
template <class R, class A1> class Signal1 : public signal_detail::TypedSignal<R, A1>
{
};
template <class R, class A1, class A2> class Signal2 : public signal_detail::TypedSignal<R, A1, A2>
{
};
template <class R, class A1, class A2, class A3> class Signal3 : public signal_detail::TypedSignal<R, A1, A2, A3>
{
};
template <class R, class A1, class A2, class A3, class A4>
class Signal4 : public signal_detail::TypedSignal<R, A1, A2, A3, A4>
{
};
template <class R, class A1, class A2, class A3, class A4, class A5>
class Signal5 : public signal_detail::TypedSignal<R, A1, A2, A3, A4, A5>
{
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6>
class Signal6 : public signal_detail::TypedSignal<R, A1, A2, A3, A4, A5, A6>
{
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
class Signal7 : public signal_detail::TypedSignal<R, A1, A2, A3, A4, A5, A6, A7>
{
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8>
class Signal8 : public signal_detail::TypedSignal<R, A1, A2, A3, A4, A5, A6, A7, A8>
{
};

namespace signal_detail
{
template <class R, class... A> struct SignalClassOf;
template <class R> struct SignalClassOf<R>
{
    using type = Signal0<R>;
};
template <class R, class A1> struct SignalClassOf<R, A1>
{
    using type = Signal1<R, A1>;
};
template <class R, class A1, class A2> struct SignalClassOf<R, A1, A2>
{
    using type = Signal2<R, A1, A2>;
};
template <class R, class A1, class A2, class A3> struct SignalClassOf<R, A1, A2, A3>
{
    using type = Signal3<R, A1, A2, A3>;
};
template <class R, class A1, class A2, class A3, class A4> struct SignalClassOf<R, A1, A2, A3, A4>
{
    using type = Signal4<R, A1, A2, A3, A4>;
};
template <class R, class A1, class A2, class A3, class A4, class A5> struct SignalClassOf<R, A1, A2, A3, A4, A5>
{
    using type = Signal5<R, A1, A2, A3, A4, A5>;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6>
struct SignalClassOf<R, A1, A2, A3, A4, A5, A6>
{
    using type = Signal6<R, A1, A2, A3, A4, A5, A6>;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
struct SignalClassOf<R, A1, A2, A3, A4, A5, A6, A7>
{
    using type = Signal7<R, A1, A2, A3, A4, A5, A6, A7>;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8>
struct SignalClassOf<R, A1, A2, A3, A4, A5, A6, A7, A8>
{
    using type = Signal8<R, A1, A2, A3, A4, A5, A6, A7, A8>;
};

// Drops the trailing SignalUnusedArg markers and picks the signal class of the remaining count.
template <class R, class Used, class... Rest> struct SignalSelect;
template <class R, class... Used> struct SignalSelect<R, TypeList<Used...>>
{
    using type = typename SignalClassOf<R, Used...>::type;
};
template <class R, class... Used, class... Rest> struct SignalSelect<R, TypeList<Used...>, SignalUnusedArg, Rest...>
{
    static_assert((std::is_same_v<Rest, SignalUnusedArg> && ...), "unused argument types must all come last");
    using type = typename SignalClassOf<R, Used...>::type;
};
template <class R, class... Used, class First, class... Rest>
struct SignalSelect<R, TypeList<Used...>, First, Rest...> : SignalSelect<R, TypeList<Used..., First>, Rest...>
{
};
} // namespace signal_detail

// The signal that user code names: result R and up to eight argument types, the unused ones left
// to the marker. Signal<void, int> is a Signal1<void, int>.
template <class R, class A1 = SignalUnusedArg, class A2 = SignalUnusedArg, class A3 = SignalUnusedArg,
          class A4 = SignalUnusedArg, class A5 = SignalUnusedArg, class A6 = SignalUnusedArg,
          class A7 = SignalUnusedArg, class A8 = SignalUnusedArg, class A9 = SignalUnusedArg,
          class A10 = SignalUnusedArg, class A11 = SignalUnusedArg>
class Signal : public signal_detail::SignalSelect<R, signal_detail::TypeList<>, A1, A2, A3, A4, A5, A6, A7, A8, A9, A10,
                                                  A11>::type
{
};

namespace signal_detail
{
// A signal used as one overridable call: only the newest slot runs, and its result is returned.
template <class Base, class R, class... A> class Connector : public Base
{
public:
    // Throws std::runtime_error "pure virtual call to VFConnector" when nothing is connected or
    // the newest slot wants more arguments than the connector passes. The call is recorded as an
    // emission, so the slot may disconnect itself or destroy the connector.
    R Call(A... args)
    {
        SlotBase* newest = this->GetFirstSlot();
        if (newest == nullptr || newest->GetArgCount() > sizeof...(A))
            throw std::runtime_error("pure virtual call to VFConnector");
        SignalEmitScope scope(newest->GetNextInSignal(), this);
        typename Base::Arguments arguments(args...);
        return CallNewest<0>(newest, arguments);
    }

private:
    template <size_t K> static R CallNewest(SlotBase* slot, typename Base::Arguments& arguments)
    {
        if constexpr (K < sizeof...(A))
        {
            if (slot->GetArgCount() != K)
                return CallNewest<K + 1>(slot, arguments);
        }
        return Base::CallLeading(slot, arguments, std::make_index_sequence<K>{});
    }
};

template <class R, class Used, class... Rest> struct ConnectorSelect;
template <class R, class... Used> struct ConnectorSelect<R, TypeList<Used...>>
{
    using type = Connector<typename SignalClassOf<R, Used...>::type, R, Used...>;
};
template <class R, class... Used, class... Rest> struct ConnectorSelect<R, TypeList<Used...>, SignalUnusedArg, Rest...>
{
    static_assert((std::is_same_v<Rest, SignalUnusedArg> && ...), "unused argument types must all come last");
    using type = Connector<typename SignalClassOf<R, Used...>::type, R, Used...>;
};
template <class R, class... Used, class First, class... Rest>
struct ConnectorSelect<R, TypeList<Used...>, First, Rest...> : ConnectorSelect<R, TypeList<Used..., First>, Rest...>
{
};
} // namespace signal_detail

template <class R, class A1 = SignalUnusedArg, class A2 = SignalUnusedArg, class A3 = SignalUnusedArg,
          class A4 = SignalUnusedArg, class A5 = SignalUnusedArg, class A6 = SignalUnusedArg,
          class A7 = SignalUnusedArg, class A8 = SignalUnusedArg, class A9 = SignalUnusedArg,
          class A10 = SignalUnusedArg, class A11 = SignalUnusedArg>
class VFConnector : public signal_detail::ConnectorSelect<R, signal_detail::TypeList<>, A1, A2, A3, A4, A5, A6, A7, A8,
                                                          A9, A10, A11>::type
{
};
