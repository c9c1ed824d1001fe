#include "EngineCode/CoreLibraries/Core/Utils/VariantOperators.h"

#include "EngineCode/CoreLibraries/Core/Utils/VariantInternal.h"

#include <functional>
#include <string_view>

using namespace variantinternal;

namespace
{
enum class Arith
{
    Add,
    Sub,
    Mul,
    Div,
    Mod,
};

bool IsSmallInteger(uint32_t type)
{
    return type == Variant::T_INT8 || type == Variant::T_INT16 || type == Variant::T_INT32;
}

// Two's complement wrap-around arithmetic, done on the unsigned type so that overflow is
// defined. Division and remainder by zero, and the most negative value divided by -1, have no
// result (void).
template <typename Int> Variant IntegerArithmetic(Arith op, Int a, Int b)
{
    using UInt = std::make_unsigned_t<Int>;
    switch (op)
    {
    case Arith::Add:
        return Variant(static_cast<Int>(static_cast<UInt>(a) + static_cast<UInt>(b)));
    case Arith::Sub:
        return Variant(static_cast<Int>(static_cast<UInt>(a) - static_cast<UInt>(b)));
    case Arith::Mul:
        return Variant(static_cast<Int>(static_cast<UInt>(a) * static_cast<UInt>(b)));
    case Arith::Div:
    case Arith::Mod:
        if (b == 0 || (a == std::numeric_limits<Int>::min() && b == -1))
            return Variant();
        return Variant(op == Arith::Div ? static_cast<Int>(a / b) : static_cast<Int>(a % b));
    }
    return Variant();
}

template <typename Float> Variant FloatArithmetic(Arith op, Float a, Float b)
{
    switch (op)
    {
    case Arith::Add:
        return Variant(a + b);
    case Arith::Sub:
        return Variant(a - b);
    case Arith::Mul:
        return Variant(a * b);
    case Arith::Div:
        return Variant(a / b); // IEEE: a zero divisor gives an infinity or NaN
    case Arith::Mod:
        return Variant();
    }
    return Variant();
}

Variant Arithmetic(Arith op, const Variant& a, const Variant& b)
{
    const uint32_t type = a.GetType();
    if (IsSmallInteger(type))
        return IntegerArithmetic<int32_t>(op, a.GetInt32(), b.GetInt32());
    switch (type)
    {
    case Variant::T_INT64:
        return IntegerArithmetic<int64_t>(op, a.GetInt64(), b.GetInt64());
    case Variant::T_BOOL:
        if (op == Arith::Div)
            return Variant(false);
        if (op == Arith::Mod)
            return Variant();
        return IntegerArithmetic<int32_t>(op, a.GetBool() ? 1 : 0, b.GetBool() ? 1 : 0);
    case Variant::T_FLOAT:
        return FloatArithmetic<float>(op, a.GetFloat(), b.GetFloat());
    case Variant::T_DOUBLE:
        return FloatArithmetic<double>(op, a.GetDouble(), b.GetDouble());
    case Variant::T_STRING:
        if (op != Arith::Add)
            return Variant();
        return Variant(String(a.ToString()) += b.ToString());
    case Variant::T_VECTOR3:
    {
        if (b.GetType() != Variant::T_VECTOR3 || (op != Arith::Add && op != Arith::Sub))
            return Variant();
        const Vector3 x = a.GetVector3();
        const Vector3 y = b.GetVector3();
        if (op == Arith::Add)
            return Variant(Vector3(x.x + y.x, x.y + y.y, x.z + y.z));
        return Variant(Vector3(x.x - y.x, x.y - y.y, x.z - y.z));
    }
    default:
        return Variant();
    }
}

bool EitherIsInt64(const Variant& a, const Variant& b)
{
    return a.GetType() == Variant::T_INT64 || b.GetType() == Variant::T_INT64;
}

// Shifts with the count masks of the expression language; never a C++ shift by the width or
// more, and never a left shift of a negative signed value.
Variant Shift(const Variant& a, const Variant& b, bool left)
{
    const uint32_t count = static_cast<uint32_t>(b.GetInt32());
    if (a.GetType() == Variant::T_INT64)
    {
        const int64_t value = a.GetInt64();
        const uint32_t n = count & 0xFF;
        if (n >= 64)
            return Variant(static_cast<int64_t>(left ? 0 : (value < 0 ? -1 : 0)));
        if (left)
            return Variant(static_cast<int64_t>(static_cast<uint64_t>(value) << n));
        return Variant(static_cast<int64_t>(value >> n));
    }
    const int32_t value = a.GetInt32();
    const uint32_t n = count & 31;
    if (left)
        return Variant(static_cast<int32_t>(static_cast<uint32_t>(value) << n));
    return Variant(static_cast<int32_t>(value >> n));
}

// Shared by unary minus and complement: bool, float, double and Vector3 behave alike for both.
Variant NegateNonInteger(const Variant& a)
{
    switch (a.GetType())
    {
    case Variant::T_BOOL:
        return Variant(!a.GetBool());
    case Variant::T_FLOAT:
        return Variant(-a.GetFloat());
    case Variant::T_DOUBLE:
        return Variant(-a.GetDouble());
    case Variant::T_VECTOR3:
    {
        const Vector3 v = a.GetVector3();
        return Variant(Vector3(-v.x, -v.y, -v.z));
    }
    default:
        return Variant();
    }
}

// Applies one relation chosen by the left operand's type; `Compare` is std::less and friends.
template <template <typename> class Compare> bool Relation(const Variant& a, const Variant& b, bool voidResult)
{
    const uint32_t type = a.GetType();
    if (type == Variant::T_VOID)
        return voidResult;
    if (IsSmallInteger(type))
        return Compare<int32_t>()(a.GetInt32(), b.GetInt32());
    switch (type)
    {
    case Variant::T_INT64:
        return Compare<int64_t>()(a.GetInt64(), b.GetInt64());
    case Variant::T_BOOL:
        return Compare<int32_t>()(a.GetBool() ? 1 : 0, b.GetBool() ? 1 : 0);
    case Variant::T_FLOAT:
        return Compare<float>()(a.GetFloat(), b.GetFloat());
    case Variant::T_DOUBLE:
        return Compare<double>()(a.GetDouble(), b.GetDouble());
    case Variant::T_STRING:
    {
        // char_traits<char> compares as unsigned bytes; a prefix sorts first.
        const TerminatedText left(a);
        if (b.GetType() == Variant::T_STRING)
        {
            const TerminatedText right(b);
            return Compare<int>()(std::string_view(left.c_str()).compare(right.c_str()), 0);
        }
        const String right = b.ToString();
        return Compare<int>()(std::string_view(left.c_str()).compare(right.c_str()), 0);
    }
    default:
        return false;
    }
}
} // namespace

Variant operator+(const Variant& a, const Variant& b)
{
    return Arithmetic(Arith::Add, a, b);
}
Variant operator-(const Variant& a, const Variant& b)
{
    return Arithmetic(Arith::Sub, a, b);
}
Variant operator*(const Variant& a, const Variant& b)
{
    return Arithmetic(Arith::Mul, a, b);
}
Variant operator/(const Variant& a, const Variant& b)
{
    return Arithmetic(Arith::Div, a, b);
}
Variant operator%(const Variant& a, const Variant& b)
{
    return Arithmetic(Arith::Mod, a, b);
}

Variant operator&(const Variant& a, const Variant& b)
{
    if (EitherIsInt64(a, b))
        return Variant(static_cast<int64_t>(a.GetInt64() & b.GetInt64()));
    return Variant(static_cast<int32_t>(a.GetInt32() & b.GetInt32()));
}
Variant operator|(const Variant& a, const Variant& b)
{
    if (EitherIsInt64(a, b))
        return Variant(static_cast<int64_t>(a.GetInt64() | b.GetInt64()));
    return Variant(static_cast<int32_t>(a.GetInt32() | b.GetInt32()));
}

Variant operator<<(const Variant& a, const Variant& b)
{
    return Shift(a, b, true);
}
Variant operator>>(const Variant& a, const Variant& b)
{
    return Shift(a, b, false);
}

Variant operator-(const Variant& a)
{
    if (IsSmallInteger(a.GetType()))
        return Variant(static_cast<int32_t>(0u - static_cast<uint32_t>(a.GetInt32())));
    if (a.GetType() == Variant::T_INT64)
        return Variant(static_cast<int64_t>(0u - static_cast<uint64_t>(a.GetInt64())));
    return NegateNonInteger(a);
}
Variant operator~(const Variant& a)
{
    if (IsSmallInteger(a.GetType()))
        return Variant(static_cast<int32_t>(~a.GetInt32()));
    if (a.GetType() == Variant::T_INT64)
        return Variant(static_cast<int64_t>(~a.GetInt64()));
    return NegateNonInteger(a);
}
bool operator!(const Variant& a)
{
    return !a.GetBool();
}

bool operator<(const Variant& a, const Variant& b)
{
    return Relation<std::less>(a, b, b.IsVoid());
}
bool operator<=(const Variant& a, const Variant& b)
{
    return Relation<std::less_equal>(a, b, b.IsVoid());
}
bool operator>(const Variant& a, const Variant& b)
{
    return Relation<std::greater>(a, b, !b.IsVoid());
}
bool operator>=(const Variant& a, const Variant& b)
{
    return Relation<std::greater_equal>(a, b, !b.IsVoid());
}
