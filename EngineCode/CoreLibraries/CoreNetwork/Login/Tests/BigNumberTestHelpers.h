#pragma once
// A number record that lives as long as the test needs it, and its text in a base.

#include "EngineCode/CoreLibraries/CoreNetwork/Login/BigNumber.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <string>

namespace logintest
{
class Number
{
public:
    Number() { bignum::mpz_init(&m_Num); }
    explicit Number(const std::string& text, int base = 16) : Number()
    {
        m_SetResult = bignum::mpz_set_str(&m_Num, text.c_str(), base);
    }
    ~Number() { bignum::mpz_clear(&m_Num); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    bignum::mpz_num* get() { return &m_Num; }
    bignum::mpz_num* operator->() { return &m_Num; }
    int SetResult() const { return m_SetResult; }

    std::string Text(int base = 16) const
    {
        char* text = bignum::mpz_get_str(nullptr, base, &m_Num);
        std::string result = text;
        CoreMemoryManager::Free(text);
        return result;
    }

private:
    bignum::mpz_num m_Num;
    int m_SetResult = 0;
};
} // namespace logintest
