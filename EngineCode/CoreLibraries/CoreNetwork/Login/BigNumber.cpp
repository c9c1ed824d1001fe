#include "EngineCode/CoreLibraries/CoreNetwork/Login/BigNumber.h"

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <utility>

namespace bignum
{
namespace
{
constexpr uint64_t k_Base = uint64_t(1) << DIGITBITS;

void Wipe(void* p, size_t bytes)
{
    if (p != nullptr && bytes != 0)
        explicit_bzero(p, bytes);
}

// `count` zeroed words, or the process ends with `failureText`.
uint32_t* AllocateDigits(uint32_t count, const char* failureText)
{
    void* p = nullptr;
    if (count <= 0xFFFFFFFFu / sizeof(uint32_t))
        p = CoreMemoryManager::Allocate(size_t(count) * sizeof(uint32_t), 8, MEMORYMANAGER_AllowFailure);
    if (p == nullptr)
        mpz_fatal(failureText);
    std::memset(p, 0, size_t(count) * sizeof(uint32_t));
    return static_cast<uint32_t*>(p);
}

void FreeDigits(uint32_t* digits, uint32_t count)
{
    if (digits == nullptr)
        return;
    Wipe(digits, size_t(count) * sizeof(uint32_t));
    CoreMemoryManager::Free(digits);
}

uint32_t Used(const mpz_num* x)
{
    uint32_t n = x->size;
    while (n > 0 && x->digits[n - 1] == 0)
        --n;
    return n;
}

uint32_t Digit(const mpz_num* x, uint32_t i)
{
    return i < x->size ? x->digits[i] : 0;
}

void SetSign(mpz_num* x, int sign)
{
    x->sign = int16_t(Used(x) == 0 ? 0 : (sign < 0 ? -1 : 1));
}

// A working record that wipes and releases its digits when it goes.
class Temp
{
public:
    Temp() { mpz_init(&m_Num); }
    explicit Temp(uint32_t words)
    {
        mpz_init(&m_Num);
        _mpz_realloc(&m_Num, words);
    }
    ~Temp() { mpz_clear(&m_Num); }
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
    mpz_num* operator->() { return &m_Num; }
    mpz_num* get() { return &m_Num; }

private:
    mpz_num m_Num;
};

// Hands the finished value of `temp` to `result`; `temp` keeps (and later releases) the old array.
void Take(mpz_num* result, Temp& temp)
{
    std::swap(result->digits, temp->digits);
    std::swap(result->sign, temp->sign);
    std::swap(result->size, temp->size);
}

// x = x * factor + addend, growing x as needed; factor and addend below 2^6 keep the carry small.
void MulAddSmall(mpz_num* x, uint32_t factor, uint32_t addend)
{
    const uint32_t used = Used(x);
    uint64_t carry = addend;
    for (uint32_t i = 0; i < used; ++i)
    {
        const uint64_t current = uint64_t(x->digits[i]) * factor + carry;
        x->digits[i] = uint32_t(current & DIGITMASK);
        carry = current >> DIGITBITS;
    }
    if (carry != 0)
    {
        if (used >= x->size)
            _mpz_realloc(x, std::max(used + 1, x->size * 2));
        x->digits[used] = uint32_t(carry);
    }
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}
} // namespace

void mpz_fatal(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    std::exit(123);
}

void mpz_init(mpz_num* x)
{
    x->digits = AllocateDigits(2, "mpz_init: cannot allocate memory");
    x->sign = 0;
    x->size = 2;
}

void mpz_init_set_ui(mpz_num* x, uint32_t value)
{
    mpz_init(x);
    x->digits[0] = value & DIGITMASK;
    x->digits[1] = value >> DIGITBITS;
    x->sign = value != 0 ? 1 : 0;
}

void mpz_clear(mpz_num* x)
{
    FreeDigits(x->digits, x->size);
    x->digits = nullptr;
    x->sign = 0;
    x->size = 0;
}

void _mpz_realloc(mpz_num* x, uint32_t n)
{
    if (n >= 2 && n > x->size)
    {
        // A fresh array rather than a reallocation, so that the old words can be wiped.
        uint32_t* fresh = AllocateDigits(n, "_mpz_realloc: cannot allocate memory");
        if (x->digits != nullptr)
        {
            std::memcpy(fresh, x->digits, size_t(x->size) * sizeof(uint32_t));
            FreeDigits(x->digits, x->size);
        }
        x->digits = fresh;
        x->size = n;
    }
    else if (n < x->size)
    {
        std::memset(x->digits + n, 0, size_t(x->size - n) * sizeof(uint32_t));
    }
}

void mpz_set(mpz_num* target, const mpz_num* source)
{
    if (target == source)
        return;
    const uint32_t used = Used(source);
    if (target->size < used)
    {
        _mpz_realloc(target, std::max(used, 2u));
    }
    else if (target->size > source->size)
    {
        const uint32_t words = std::max(source->size, 2u);
        uint32_t* fresh = AllocateDigits(words, "mpz_init: cannot allocate memory");
        FreeDigits(target->digits, target->size);
        target->digits = fresh;
        target->size = words;
    }
    std::memcpy(target->digits, source->digits, size_t(used) * sizeof(uint32_t));
    std::memset(target->digits + used, 0, size_t(target->size - used) * sizeof(uint32_t));
    target->sign = used == 0 ? 0 : source->sign;
}

void mpz_set_ui(mpz_num* x, uint32_t value)
{
    if (x->size < 2)
        _mpz_realloc(x, 2);
    std::memset(x->digits, 0, size_t(x->size) * sizeof(uint32_t));
    x->digits[0] = value & DIGITMASK;
    x->digits[1] = value >> DIGITBITS;
    x->sign = value != 0 ? 1 : 0;
}

int mpz_set_str(mpz_num* x, const char* text, int base)
{
    mpz_set_ui(x, 0);
    const char* p = text != nullptr ? text : "";
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '-')
    {
        negative = true;
        ++p;
    }
    if (base == 0)
    {
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        {
            base = 16;
            p += 2;
        }
        else
        {
            base = p[0] == '0' ? 8 : 10;
        }
    }
    if (base < 2 || base > 36)
        mpz_fatal("mpz_set_str: invalid base");

    // The value is made of the digits to the right of the last character that is no digit of
    // the base; find that character first, then read the digits after it most significant first.
    const char* end = p + std::strlen(p);
    const char* start = p;
    int result = 0;
    for (const char* q = end; q > p;)
    {
        --q;
        if (IsBlank(*q))
            continue;
        const int value = DigitValue(*q);
        if (value < 0 || value >= base)
        {
            start = q + 1;
            result = -1;
            break;
        }
    }
    for (const char* q = start; q < end; ++q)
        if (!IsBlank(*q))
            MulAddSmall(x, uint32_t(base), uint32_t(DigitValue(*q)));
    SetSign(x, negative ? -1 : 1);
    return result;
}

size_t mpz_sizeinbase(const mpz_num* x, int base)
{
    if (base < 2 || base > 36)
        mpz_fatal("mpz_sizeinbase: invalid base");
    const uint32_t used = Used(x);
    if (used == 0)
        return 1;
    const size_t bits = size_t(std::bit_width(unsigned(base)));
    return (size_t(used) * DIGITBITS) / (bits - 1) + 1;
}

char* mpz_get_str(char* buffer, int base, const mpz_num* x)
{
    const size_t bound = mpz_sizeinbase(x, base);
    if (buffer == nullptr)
    {
        buffer = static_cast<char*>(CoreMemoryManager::Allocate(bound + 2, 8, MEMORYMANAGER_AllowFailure));
        if (buffer == nullptr)
            mpz_fatal("cannot allocate memory in mpz_get_str");
    }
    uint32_t used = Used(x);
    if (used == 0)
    {
        buffer[0] = '0';
        buffer[1] = '\0';
        return buffer;
    }
    size_t length = 0;
    if (x->sign < 0)
        buffer[length++] = '-';
    const size_t first = length;
    uint32_t* work = AllocateDigits(used, "cannot allocate memory in mpz_get_str");
    std::memcpy(work, x->digits, size_t(used) * sizeof(uint32_t));
    while (used != 0)
    {
        uint64_t remainder = 0;
        for (uint32_t i = used; i-- > 0;)
        {
            const uint64_t current = (remainder << DIGITBITS) | work[i];
            work[i] = uint32_t(current / uint32_t(base));
            remainder = current % uint32_t(base);
        }
        buffer[length++] = "0123456789abcdefghijklmnopqrstuvwxyz"[remainder];
        while (used != 0 && work[used - 1] == 0)
            --used;
    }
    FreeDigits(work, Used(x));
    std::reverse(buffer + first, buffer + length);
    buffer[length] = '\0';
    return buffer;
}

int ucmp(const mpz_num* a, const mpz_num* b)
{
    const uint32_t ua = Used(a);
    const uint32_t ub = Used(b);
    if (ua != ub)
        return ua < ub ? -1 : 1;
    for (uint32_t i = ua; i-- > 0;)
        if (a->digits[i] != b->digits[i])
            return a->digits[i] < b->digits[i] ? -1 : 1;
    return 0;
}

void uadd(mpz_num* result, const mpz_num* a, const mpz_num* b)
{
    const uint32_t n = std::max(Used(a), Used(b)) + 1;
    Temp t(n);
    uint32_t carry = 0;
    for (uint32_t i = 0; i + 1 < n; ++i)
    {
        const uint32_t sum = Digit(a, i) + Digit(b, i) + carry;
        t->digits[i] = sum & DIGITMASK;
        carry = sum >> DIGITBITS;
    }
    t->digits[n - 1] = carry;
    SetSign(t.get(), 1);
    Take(result, t);
}

void usub(mpz_num* result, const mpz_num* a, const mpz_num* b)
{
    const uint32_t n = Used(a);
    Temp t(n);
    uint32_t borrow = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const int64_t difference = int64_t(a->digits[i]) - Digit(b, i) - borrow;
        borrow = difference < 0 ? 1 : 0;
        t->digits[i] = uint32_t((difference + (borrow ? int64_t(k_Base) : 0)) & DIGITMASK);
    }
    SetSign(t.get(), 1);
    Take(result, t);
}

void ulshift(mpz_num* result, const mpz_num* a, uint32_t n)
{
    if (n >= DIGITBITS)
        mpz_fatal("ulshift: n >= DIGITBITS");
    const uint32_t used = Used(a);
    Temp t(used + 1);
    for (uint32_t i = 0; i < used; ++i)
    {
        t->digits[i] |= (a->digits[i] << n) & DIGITMASK;
        t->digits[i + 1] = n == 0 ? 0 : a->digits[i] >> (DIGITBITS - n);
    }
    SetSign(t.get(), 1);
    Take(result, t);
}

void urshift(mpz_num* result, const mpz_num* a, uint32_t n)
{
    if (n >= DIGITBITS)
        mpz_fatal("urshift: n >= DIGITBITS");
    const uint32_t used = Used(a);
    Temp t(used);
    for (uint32_t i = 0; i < used; ++i)
    {
        const uint32_t high = (i + 1 < used && n != 0) ? (a->digits[i + 1] << (DIGITBITS - n)) & DIGITMASK : 0;
        t->digits[i] = (a->digits[i] >> n) | high;
    }
    SetSign(t.get(), 1);
    Take(result, t);
}

void udiv(mpz_num* quotient, mpz_num* remainder, const mpz_num* a, const mpz_num* b)
{
    const uint32_t n = Used(b);
    if (n == 0)
        return;
    const uint32_t ua = Used(a);
    if (ucmp(a, b) < 0)
    {
        Temp q;
        Temp r(ua);
        std::memcpy(r->digits, a->digits, size_t(ua) * sizeof(uint32_t));
        SetSign(r.get(), 1);
        if (quotient != nullptr)
            Take(quotient, q);
        if (remainder != nullptr)
            Take(remainder, r);
        return;
    }

    const char* failure = "udiv: cannot allocate memory";
    const uint32_t m = ua - n;
    Temp q(m + 1);
    Temp r(n);
    if (n == 1)
    {
        const uint64_t divisor = b->digits[0];
        uint64_t rest = 0;
        for (uint32_t i = ua; i-- > 0;)
        {
            const uint64_t current = (rest << DIGITBITS) | a->digits[i];
            q->digits[i] = uint32_t(current / divisor);
            rest = current % divisor;
        }
        r->digits[0] = uint32_t(rest);
    }
    else
    {
        // Long division in base 2^30 (Knuth's algorithm D): normalise so that the divisor's top
        // digit has bit 29 set, estimate each quotient digit from the top two digits of the
        // running remainder, correct it with the divisor's second digit and add back once when
        // the estimate was still one too large.
        const uint32_t shift = DIGITBITS - uint32_t(std::bit_width(b->digits[n - 1]));
        uint32_t* u = AllocateDigits(ua + 1, failure);
        uint32_t* v = AllocateDigits(n, failure);
        for (uint32_t i = 0; i < n; ++i)
            v[i] = ((b->digits[i] << shift) & DIGITMASK) |
                   (i > 0 && shift != 0 ? b->digits[i - 1] >> (DIGITBITS - shift) : 0);
        for (uint32_t i = 0; i < ua; ++i)
            u[i] = ((a->digits[i] << shift) & DIGITMASK) |
                   (i > 0 && shift != 0 ? a->digits[i - 1] >> (DIGITBITS - shift) : 0);
        u[ua] = shift != 0 ? a->digits[ua - 1] >> (DIGITBITS - shift) : 0;

        for (uint32_t j = m + 1; j-- > 0;)
        {
            const uint64_t top = (uint64_t(u[j + n]) << DIGITBITS) | u[j + n - 1];
            uint64_t qhat = top / v[n - 1];
            uint64_t rhat = top % v[n - 1];
            while (qhat >= k_Base || qhat * v[n - 2] > ((rhat << DIGITBITS) | u[j + n - 2]))
            {
                --qhat;
                rhat += v[n - 1];
                if (rhat >= k_Base)
                    break;
            }
            int64_t borrow = 0;
            for (uint32_t i = 0; i < n; ++i)
            {
                const uint64_t product = qhat * v[i];
                const int64_t t = int64_t(u[i + j]) - borrow - int64_t(product & DIGITMASK);
                u[i + j] = uint32_t(t & DIGITMASK);
                borrow = int64_t(product >> DIGITBITS) - (t >> DIGITBITS);
            }
            const int64_t t = int64_t(u[j + n]) - borrow;
            u[j + n] = uint32_t(t & DIGITMASK);
            if (t < 0)
            {
                --qhat;
                uint32_t carry = 0;
                for (uint32_t i = 0; i < n; ++i)
                {
                    const uint32_t sum = u[i + j] + v[i] + carry;
                    u[i + j] = sum & DIGITMASK;
                    carry = sum >> DIGITBITS;
                }
                u[j + n] = (u[j + n] + carry) & DIGITMASK;
            }
            q->digits[j] = uint32_t(qhat);
        }
        for (uint32_t i = 0; i < n; ++i)
            r->digits[i] = (u[i] >> shift) | (shift != 0 ? (u[i + 1] << (DIGITBITS - shift)) & DIGITMASK : 0);
        FreeDigits(u, ua + 1);
        FreeDigits(v, n);
    }
    SetSign(q.get(), 1);
    SetSign(r.get(), 1);
    if (quotient != nullptr)
        Take(quotient, q);
    if (remainder != nullptr)
        Take(remainder, r);
}

void mpz_add(mpz_num* result, const mpz_num* a, const mpz_num* b)
{
    Temp t;
    if (a->sign * b->sign >= 0)
    {
        const int sign = a->sign != 0 ? a->sign : b->sign;
        uadd(t.get(), a, b);
        SetSign(t.get(), sign);
    }
    else
    {
        const int order = ucmp(a, b);
        if (order > 0)
        {
            usub(t.get(), a, b);
            SetSign(t.get(), a->sign);
        }
        else if (order < 0)
        {
            usub(t.get(), b, a);
            SetSign(t.get(), b->sign);
        }
    }
    Take(result, t);
}

void mpz_mul(mpz_num* result, const mpz_num* a, const mpz_num* b)
{
    const uint32_t ua = Used(a);
    const uint32_t ub = Used(b);
    Temp t(ua + ub);
    for (uint32_t i = 0; i < ua; ++i)
    {
        uint64_t carry = 0;
        for (uint32_t j = 0; j < ub; ++j)
        {
            const uint64_t current = t->digits[i + j] + uint64_t(a->digits[i]) * b->digits[j] + carry;
            t->digits[i + j] = uint32_t(current & DIGITMASK);
            carry = current >> DIGITBITS;
        }
        t->digits[i + ub] = uint32_t(carry);
    }
    SetSign(t.get(), a->sign * b->sign);
    Take(result, t);
}

void mpz_mul_ui(mpz_num* result, const mpz_num* a, uint32_t value)
{
    const uint32_t used = Used(a);
    Temp t(used + 2);
    uint64_t carry = 0;
    for (uint32_t i = 0; i < used; ++i)
    {
        const uint64_t current = uint64_t(a->digits[i]) * value + carry;
        t->digits[i] = uint32_t(current & DIGITMASK);
        carry = current >> DIGITBITS;
    }
    t->digits[used] = uint32_t(carry & DIGITMASK);
    t->digits[used + 1] = uint32_t(carry >> DIGITBITS);
    SetSign(t.get(), a->sign);
    Take(result, t);
}

void mpz_tdiv_r(mpz_num* result, const mpz_num* a, const mpz_num* b)
{
    Temp t;
    if (Used(b) != 0)
    {
        udiv(nullptr, t.get(), a, b);
        SetSign(t.get(), a->sign);
    }
    Take(result, t);
}

void mpz_tdiv_q_2exp(mpz_num* result, const mpz_num* a, uint32_t n)
{
    const uint32_t used = Used(a);
    const uint32_t whole = n / DIGITBITS;
    Temp t;
    if (whole < used)
    {
        _mpz_realloc(t.get(), used - whole);
        std::memcpy(t->digits, a->digits + whole, size_t(used - whole) * sizeof(uint32_t));
        SetSign(t.get(), 1);
        urshift(t.get(), t.get(), n % DIGITBITS);
        SetSign(t.get(), a->sign);
    }
    Take(result, t);
}

void mpz_powm(mpz_num* result, const mpz_num* base, const mpz_num* exponent, const mpz_num* modulus)
{
    if (exponent->sign < 0)
        return;
    const uint32_t used = Used(exponent);
    if (used == 0)
    {
        mpz_set_ui(result, 1);
        return;
    }
    // Copies first: the result may be any of the operands.
    Temp e;
    Temp m;
    mpz_set(e.get(), exponent);
    mpz_set(m.get(), modulus);
    Temp b;
    mpz_tdiv_r(b.get(), base, m.get());
    Temp r;
    mpz_set(r.get(), b.get());
    const uint32_t bits = (used - 1) * DIGITBITS + uint32_t(std::bit_width(e->digits[used - 1]));
    for (uint32_t bit = bits - 1; bit-- > 0;)
    {
        mpz_mul(r.get(), r.get(), r.get());
        mpz_tdiv_r(r.get(), r.get(), m.get());
        if ((e->digits[bit / DIGITBITS] >> (bit % DIGITBITS)) & 1)
        {
            mpz_mul(r.get(), r.get(), b.get());
            mpz_tdiv_r(r.get(), r.get(), m.get());
        }
    }
    Take(result, r);
}
} // namespace bignum
