#include "EngineCode/CoreLibraries/CoreNetwork/Login/BigNumber.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Login/Tests/BigNumberTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using logintest::Number;
using namespace bignum;

namespace
{
struct LimbCase
{
    std::vector<uint32_t> limbs; // the record's words before, its count being their number
    uint32_t n;
    std::vector<uint32_t> expected; // words after, their number being the count after
};

TEST(BigNumberStorageTest, ReallocGrowsZeroFilledAndOnlyZeroesWhenSmaller)
{
    const LimbCase cases[] = {
        {{7, 9}, 5, {7, 9, 0, 0, 0}}, {{1, 2, 3, 4, 5}, 3, {1, 2, 3, 0, 0}}, {{1, 2}, 1, {1, 0}}, {{1, 2}, 0, {0, 0}},
        {{1, 2, 3}, 3, {1, 2, 3}},
    };
    for (const LimbCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.limbs.size() << " limbs sized to " << c.n);
        Number x;
        _mpz_realloc(x.get(), uint32_t(c.limbs.size()));
        for (size_t i = 0; i < c.limbs.size(); ++i)
            x->digits[i] = c.limbs[i];
        _mpz_realloc(x.get(), c.n);
        ASSERT_EQ(x->size, c.expected.size());
        EXPECT_EQ(std::vector<uint32_t>(x->digits, x->digits + x->size), c.expected);
    }
}

TEST(BigNumberStorageTest, InitAndSetCopyTheStorageRules)
{
    Number fresh;
    EXPECT_EQ(fresh->size, 2u);
    EXPECT_EQ(fresh->sign, 0);

    mpz_num x;
    mpz_init_set_ui(&x, 0xFFFFFFFFu);
    EXPECT_EQ(x.digits[0], 0x3FFFFFFFu);
    EXPECT_EQ(x.digits[1], 3u);
    EXPECT_EQ(x.sign, 1);

    // A longer target takes a fresh array of the source's size; a shorter one grows to the
    // source's used length.
    Number wide;
    _mpz_realloc(wide.get(), 10);
    mpz_set(wide.get(), &x);
    EXPECT_EQ(wide->size, 2u);
    EXPECT_EQ(wide.Text(), "ffffffff");
    Number big("123456789abcdef0123456789abcdef0");
    Number small;
    mpz_set(small.get(), big.get());
    EXPECT_EQ(small->size, 5u);
    EXPECT_EQ(small.Text(), "123456789abcdef0123456789abcdef0");
    mpz_set(small.get(), small.get());
    EXPECT_EQ(small.Text(), "123456789abcdef0123456789abcdef0");

    mpz_clear(&x);
    EXPECT_EQ(x.digits, nullptr);
    EXPECT_EQ(x.size, 0u);
}

struct TextCase
{
    const char* text;
    int base;
    int result;
    const char* hex;
};

TEST(BigNumberTextTest, ReadingStopsAtTheLastNonDigitAndHonoursBaseZeroPrefixes)
{
    const TextCase cases[] = {
        {" ff ", 16, 0, "ff"}, {"1g2", 16, -1, "2"}, {"0xff", 16, -1, "ff"}, {"0xff", 0, 0, "ff"},
        {"0XFF", 0, 0, "ff"},  {"017", 0, 0, "f"},   {"-12", 0, 0, "-c"},    {"\t\n -F f", 16, 0, "-ff"},
        {"", 16, 0, "0"},      {"-", 10, 0, "0"},    {"-0", 10, 0, "0"},     {"12a", 10, -1, "0"},
        {"1-2", 10, -1, "2"},  {"Zz", 36, 0, "50f"}, {"102", 2, -1, "0"},    {nullptr, 10, 0, "0"},
    };
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << (c.text ? c.text : "(null)") << "\" base " << c.base);
        Number x;
        EXPECT_EQ(mpz_set_str(x.get(), c.text, c.base), c.result);
        EXPECT_EQ(x.Text(), c.hex);
        EXPECT_EQ(x->sign == 0, x.Text() == "0");
    }
}

TEST(BigNumberTextTest, WritingIsLowerCaseWithoutLeadingZerosAndWithinItsBound)
{
    Number zero;
    EXPECT_EQ(zero.Text(16), "0");
    EXPECT_EQ(mpz_sizeinbase(zero.get(), 16), 1u);

    Number negative("-ABCDEF0123456789abcdef");
    EXPECT_EQ(negative.Text(16), "-abcdef0123456789abcdef");
    EXPECT_EQ(negative.Text(36), "-q3hz6s6x8ipjsl0j3");

    // High zero words left by earlier sizes are ignored.
    _mpz_realloc(negative.get(), 20);
    EXPECT_EQ(negative.Text(16), "-abcdef0123456789abcdef");
    EXPECT_EQ(mpz_sizeinbase(negative.get(), 16), size_t(3 * 30 / 4 + 1));

    for (int base = 2; base <= 36; ++base)
    {
        Number x("7fffffffffffffffffffffffffffffffffffffff");
        EXPECT_LE(x.Text(base).size(), mpz_sizeinbase(x.get(), base)) << base;
    }

    char buffer[64];
    EXPECT_EQ(mpz_get_str(buffer, 10, negative.get()), buffer);
    EXPECT_STREQ(buffer, "-207698809136909011942886895");
}

TEST(BigNumberArithmeticTest, SignsCarriesAndHighZeroWords)
{
    // Opposite signs of equal magnitude give zero with sign 0.
    Number a("123456789abcdef123456789");
    Number b("-123456789abcdef123456789");
    Number sum;
    mpz_add(sum.get(), a.get(), b.get());
    EXPECT_EQ(sum->sign, 0);
    EXPECT_EQ(sum.Text(), "0");

    // A carry out of the top word lands in the extra word.
    Number full("fffffffffffffff"); // 60 bits: two full words
    Number one("1");
    uadd(sum.get(), full.get(), one.get());
    EXPECT_EQ(sum->size, 3u);
    EXPECT_EQ(sum->digits[2], 1u);
    EXPECT_EQ(sum.Text(), "1000000000000000");

    // A difference keeps high zero words that comparisons and text ignore.
    Number minus("-fffffffffffffff");
    Number big("1000000000000000");
    mpz_add(sum.get(), big.get(), minus.get());
    EXPECT_GT(sum->size, 1u);
    EXPECT_EQ(sum.Text(), "1");
    EXPECT_EQ(ucmp(sum.get(), one.get()), 0);

    Number product;
    mpz_mul(product.get(), minus.get(), minus.get());
    EXPECT_EQ(product->sign, 1);
    Number zero;
    mpz_mul(product.get(), minus.get(), zero.get());
    EXPECT_EQ(product->sign, 0);
    mpz_mul_ui(product.get(), minus.get(), 0);
    EXPECT_EQ(product->sign, 0);
}

TEST(BigNumberArithmeticTest, ResultsMayBeTheOperands)
{
    Number x("-7");
    mpz_add(x.get(), x.get(), x.get());
    EXPECT_EQ(x.Text(10), "-14");
    mpz_mul(x.get(), x.get(), x.get());
    EXPECT_EQ(x.Text(10), "196");
    Number m("b"); // 11
    mpz_tdiv_r(x.get(), x.get(), m.get());
    EXPECT_EQ(x.Text(10), "9");
    mpz_powm(m.get(), x.get(), m.get(), m.get()); // 9^11 mod 11
    EXPECT_EQ(m.Text(10), "9");
    Number q("1234567890abcdef");
    udiv(q.get(), nullptr, q.get(), x.get());
    EXPECT_EQ(q.Text(16), "205d0b8101316e1");
    mpz_tdiv_q_2exp(q.get(), q.get(), 4);
    EXPECT_EQ(q.Text(16), "205d0b8101316e");
}

TEST(BigNumberArithmeticTest, PowerAndDivisionCornerCases)
{
    Number base("-1234567");
    Number modulus("1000");
    Number result("abc");

    Number zero;
    mpz_powm(result.get(), base.get(), zero.get(), modulus.get());
    EXPECT_EQ(result.Text(), "1");

    Number one("1");
    mpz_powm(result.get(), base.get(), one.get(), modulus.get());
    EXPECT_EQ(result.Text(), "-567");

    Number negative("-2");
    mpz_set_ui(result.get(), 77);
    mpz_powm(result.get(), base.get(), negative.get(), modulus.get());
    EXPECT_EQ(result.Text(10), "77");

    // A zero divisor leaves udiv's outputs alone; the remainder by zero is zero.
    Number q("5");
    Number r("6");
    udiv(q.get(), r.get(), base.get(), zero.get());
    EXPECT_EQ(q.Text(), "5");
    EXPECT_EQ(r.Text(), "6");
    mpz_tdiv_r(r.get(), base.get(), zero.get());
    EXPECT_EQ(r.Text(), "0");

    // A divisor above the dividend: quotient 0, remainder the dividend's magnitude.
    Number big("100000000000000000000");
    udiv(q.get(), r.get(), base.get(), big.get());
    EXPECT_EQ(q.Text(), "0");
    EXPECT_EQ(r.Text(), "1234567");

    // Shifting out every bit gives zero with sign 0.
    mpz_tdiv_q_2exp(result.get(), base.get(), 25);
    EXPECT_EQ(result->sign, 0);
    mpz_tdiv_q_2exp(result.get(), base.get(), 300);
    EXPECT_EQ(result->sign, 0);
}

// Runs a command and returns its standard output.
std::string RunCommand(const std::string& command)
{
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r"))
    {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) != 0)
            output.append(chunk, got);
        if (pclose(pipe) != 0)
            output.clear();
    }
    return output;
}

std::string Hex(Number& x)
{
    return x.Text(16);
}

// Checks one generated line; an empty text when it holds, else what went wrong.
std::string CheckCase(const std::vector<std::string>& w)
{
    const std::string& kind = w[0];
    if (kind == "str" && w.size() == 5)
    {
        const int base = std::stoi(w[1]);
        Number x;
        if (mpz_set_str(x.get(), w[2].c_str(), base) != 0)
            return "refused";
        if (x.Text(base) != w[3])
            return "written back as " + x.Text(base);
        return Hex(x) == w[4] ? "" : "hex " + Hex(x);
    }
    Number a(w[1]);
    Number result;
    std::string expected = w.back();
    if (kind == "add")
        mpz_add(result.get(), a.get(), Number(w[2]).get());
    else if (kind == "mul")
        mpz_mul(result.get(), a.get(), Number(w[2]).get());
    else if (kind == "rem")
        mpz_tdiv_r(result.get(), a.get(), Number(w[2]).get());
    else if (kind == "mulu")
        mpz_mul_ui(result.get(), a.get(), uint32_t(std::stoul(w[2])));
    else if (kind == "q2exp")
        mpz_tdiv_q_2exp(result.get(), a.get(), uint32_t(std::stoul(w[2])));
    else if (kind == "powm")
        mpz_powm(result.get(), a.get(), Number(w[2]).get(), Number(w[3]).get());
    else if (kind == "udiv")
    {
        Number remainder;
        udiv(result.get(), remainder.get(), a.get(), Number(w[2]).get());
        if (Hex(remainder) != w[4])
            return "remainder " + Hex(remainder);
        expected = w[3];
    }
    else
        return "unknown case";
    return Hex(result) == expected ? "" : "got " + Hex(result);
}

TEST(BigNumberReferenceTest, AgreesWithPythonIntegersOnGeneratedCases)
{
    // Fresh cases every run; the seed in the trace reproduces a failure.
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "BigNumberCases.py seed " << seed);
    const std::string output =
        RunCommand("python3 '" PAVO_LOGIN_TESTS_DIR "/BigNumberCases.py' " + std::to_string(seed) + " 400");
    ASSERT_FALSE(output.empty()) << "the case generator did not run";
    std::istringstream lines(output);
    std::string line;
    size_t checked = 0;
    size_t failed = 0;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.size() < 4)
            continue;
        ++checked;
        const std::string problem = CheckCase(w);
        if (!problem.empty() && ++failed <= 20)
            ADD_FAILURE() << line << ": " << problem;
    }
    EXPECT_GT(checked, 2000u);
    EXPECT_EQ(failed, 0u);
}

struct FatalCase
{
    const char* name;
    std::function<void()> call;
    const char* message;
};

TEST(BigNumberFatalDeathTest, FailuresWriteTheirTextAndExitWith123)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FatalCase cases[] = {
        {"set_str base 37", [] { Number x("1", 37); }, "mpz_set_str: invalid base"},
        {"set_str base 1", [] { Number x("1", 1); }, "mpz_set_str: invalid base"},
        {"get_str base 1",
         []
         {
             Number x("1");
             (void)x.Text(1);
         },
         "mpz_sizeinbase: invalid base"},
        {"sizeinbase base 37",
         []
         {
             Number x;
             mpz_sizeinbase(x.get(), 37);
         },
         "mpz_sizeinbase: invalid base"},
        {"ulshift 30",
         []
         {
             Number x("1");
             ulshift(x.get(), x.get(), 30);
         },
         "ulshift: n >= DIGITBITS"},
        {"urshift 31",
         []
         {
             Number x("1");
             urshift(x.get(), x.get(), 31);
         },
         "urshift: n >= DIGITBITS"},
        {"realloc beyond memory",
         []
         {
             Number x;
             _mpz_realloc(x.get(), 0x40000000u);
         },
         "_mpz_realloc: cannot allocate memory"},
    };
    for (const FatalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.call(), testing::ExitedWithCode(123), std::string("^") + c.message + "\n$");
    }
}
} // namespace
