#pragma once
// The game-tweak table: the designers' named tuning values, each stored as a double under the
// name hash (ElfHash) of its name. At most one table is loaded at a time; users take a counted
// reference to it and read values by hash with the typed lookups, whose conversions are defined
// for every stored value (NaN and out-of-range numbers included). After a table is loaded or
// replaced the process-wide changed signal tells every follower (the game tweaks) to read again.
//
// Loading from the resource database arrives with the resource database; until then a table is
// built from records and installed with SetInstance (the loader's hand-off).
//
// Threads: the frame thread installs tables and emits the signal; no lock. A loaded table is
// never changed in place: a reload installs a new table, so a counted reference always reads a
// consistent set of values.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <map>
#include <vector>

class RDBGameTweaks : public PtrTarget
{
public:
    // One tuning value as data delivers it.
    struct Record
    {
        String m_Name;
        double m_Value = 0.0;
    };

    using ChangedSignal = Signal<void>;

    // A table of these records, keyed by the hash of each name; a later record of the same
    // name (or of a name with the same hash) replaces an earlier one.
    explicit RDBGameTweaks(const std::vector<Record>& records);
    ~RDBGameTweaks() override = default;

    // A counted reference to the loaded table. With none loaded, reports "s_Instance != 0" and
    // answers null.
    static Ptr<RDBGameTweaks> GetInstancePtr();
    // True while a table is loaded (no report).
    static bool IsLoaded();
    // Makes `table` the loaded table (null unloads) and, when a table is now loaded, emits the
    // changed signal. The previous table goes when its last reference does.
    static void SetInstance(const Ptr<RDBGameTweaks>& table);

    // The signal (no arguments) emitted after a table was loaded or replaced. Created on first
    // use and never destroyed, so it outlives every object connected to it, also objects torn
    // down after the static destructors have run.
    static ChangedSignal& GetChangedSignal();

    // The value of a name; an unknown name is logged (CODEERROR, "GameTweaks") and reads 0.
    double GetValue(const String& name) const;

    // Typed lookups by name hash. A hash not in the table gives 0 (false); no report.
    // int: truncated toward zero, saturated at the type's limits, NaN 0.
    void GetIntByHash(uint32_t hash, int32_t& out) const;
    // unsigned: truncated toward zero to a 64-bit integer (saturated, NaN 0), low 32 bits kept,
    // so -1.0 reads 4294967295.
    void GetUIntByHash(uint32_t hash, uint32_t& out) const;
    // bool: true unless the value equals 0 (NaN reads true).
    void GetBoolByHash(uint32_t hash, bool& out) const;
    // float: rounded to single precision (beyond its range: an infinity of the same sign).
    void GetFloatByHash(uint32_t hash, float& out) const;

    // Overloads by the output's type, for code generic over the value type.
    void GetByHash(uint32_t hash, int32_t& out) const { GetIntByHash(hash, out); }
    void GetByHash(uint32_t hash, uint32_t& out) const { GetUIntByHash(hash, out); }
    void GetByHash(uint32_t hash, bool& out) const { GetBoolByHash(hash, out); }
    void GetByHash(uint32_t hash, float& out) const { GetFloatByHash(hash, out); }

private:
    // The stored value of a hash, or null.
    const double* Find(uint32_t hash) const;

    std::map<uint32_t, Record> m_Values;
};
