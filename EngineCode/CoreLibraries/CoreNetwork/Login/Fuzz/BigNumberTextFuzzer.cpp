// Any text read as a number: the first byte picks the base (0 or 2 to 36), the rest is the text.
// Reading must stay inside the text; what it reads must write back and read again to the same
// value in the chosen base and in base 16, and arithmetic on it must hold simple identities.

#include "EngineCode/CoreLibraries/CoreNetwork/Login/BigNumber.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace bignum;

namespace
{
struct Number
{
    Number() { mpz_init(&n); }
    ~Number() { mpz_clear(&n); }
    mpz_num n;
};

std::string Text(const mpz_num* x, int base)
{
    char* text = mpz_get_str(nullptr, base, x);
    std::string result = text;
    CoreMemoryManager::Free(text);
    return result;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int choice = data[0] % 36;
    const int base = choice == 1 ? 0 : choice == 0 ? 16 : choice;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    Number x;
    const int result = mpz_set_str(&x.n, text.c_str(), base);
    if (result != 0 && result != -1)
        std::abort();
    const int writeBase = base == 0 ? 10 : base;
    const std::string written = Text(&x.n, writeBase);
    if (written.size() > mpz_sizeinbase(&x.n, writeBase) + 1)
        std::abort();
    Number back;
    if (mpz_set_str(&back.n, written.c_str(), writeBase) != 0 || ucmp(&back.n, &x.n) != 0 || back.n.sign != x.n.sign)
        std::abort();
    if (Text(&back.n, 16) != Text(&x.n, 16))
        std::abort();

    // x + (-x) = 0 and (x * x) mod x = 0 for x != 0.
    Number negative;
    std::string negated = Text(&x.n, 16);
    negated = negated[0] == '-' ? negated.substr(1) : "-" + negated;
    if (mpz_set_str(&negative.n, negated.c_str(), 16) != 0)
        std::abort();
    Number sum;
    mpz_add(&sum.n, &x.n, &negative.n);
    if (sum.n.sign != 0)
        std::abort();
    if (x.n.sign != 0)
    {
        Number square;
        mpz_mul(&square.n, &x.n, &x.n);
        mpz_tdiv_r(&square.n, &square.n, &x.n);
        if (square.n.sign != 0)
            std::abort();
    }
    return 0;
}
