#pragma once
// Records assertion reports instead of asking anybody, so that a test can check what a piece
// of code reported and go on. Install one per test; only one may be installed at a time.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport
{
struct AssertReport
{
    std::string expression;
    std::string file;
    int32_t line = 0;
    uint32_t flags = 0;
};

class AssertSink
{
public:
    AssertSink();
    ~AssertSink();
    AssertSink(const AssertSink&) = delete;
    AssertSink& operator=(const AssertSink&) = delete;

    std::vector<AssertReport> Reports() const;
    size_t Count() const;
    // Number of reports whose expression contains `text`.
    size_t CountContaining(const std::string& text) const;
    bool Contains(const std::string& text) const { return CountContaining(text) != 0; }
    void Clear();

private:
    static void Observe(const char* expression, const char* file, int32_t line, uint32_t flags);
    mutable std::mutex m_Lock;
    std::vector<AssertReport> m_Reports;
};
} // namespace testsupport
