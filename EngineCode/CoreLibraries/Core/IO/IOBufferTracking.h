#pragma once
// What the instance tracker's report says of one live memory buffer: how much memory it holds
// and how much of that it wastes. Pure text; any thread.

#include <cstdint>
#include <string>

// "" when the capacity is 0; else " still owns <capacity> bytes", followed, when the size
// differs, by ", only uses <size> bytes and wastes <capacity - size> bytes".
std::string DescribeIOBufferUse(uint64_t capacity, uint64_t size);
