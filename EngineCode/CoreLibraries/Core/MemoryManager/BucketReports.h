#pragma once
// Bucket statistics and the two bucket reports:
// - "MBD.txt" (WriteBucketSizeReport, declared in MemoryManager.h): the peak number of blocks
//   each small-block size class needed in this run, rounded the way the built-in capacity table
//   is written, so that the table can be tuned; written at the manager's teardown.
// - the "MemoryBuckets" table: one comma-separated line per pool, written on request.
// Both files are written in the current directory under their names unchanged; a file that
// cannot be opened is skipped without a message.

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <cstdint>
#include <string>
#include <vector>

class IOBase;
class MemPool;

// One pool's buckets summed up.
struct BucketStatistics
{
    std::string m_Name;               // "Small Block Allocator", the pool's name, or "noname"
    const MemPool* m_Owner = nullptr; // the pool (identity of the row)
    uint32_t m_ElementSize = 0;       // usable bytes per block; 0 without buckets
    uint32_t m_BucketCount = 0;
    uint32_t m_BucketSize = 0;   // average bytes per bucket, guard words included
    uint32_t m_ElementCount = 0; // blocks of all buckets
    uint32_t m_FreeCount = 0;    // free blocks of all buckets
};

// Empties `rows` and appends the 64 small-block pools in class order, then every named pool in
// the order of the global pool list. Each small-block pool is read under its own lock, the named
// pools under the manager lock (never a pool lock after the manager lock: a named pool's lock is
// only tried, so that the walk cannot deadlock against an allocating thread).
void CollectBucketStatistics(std::vector<BucketStatistics>& rows);

// The row of one pool; the caller makes the pool's buckets hold still.
BucketStatistics MakeBucketStatistics(const MemPool& pool, const char* name);

// Writes the "MemoryBuckets" table to a new file named by MakeDatedFileName("MemoryBuckets")
// and returns that name, or "" when the file cannot be created.
std::string WriteMemoryBucketsReport();

// The two sections of "MBD.txt" for the given peak counts of the 64 size classes.
void WriteBucketSizeReportTo(IOBase& out, const uint32_t (&peaks)[64]);

// Visits the buckets of every named pool under the pool's lock; changes nothing.
void UpdateBucketStats();
