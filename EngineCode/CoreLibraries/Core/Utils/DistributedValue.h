#pragma once
// Distributed values: named Variants shared by parts of the program that do not know each
// other (options, GUI settings, login flags, script switches). A global registry maps each name
// to a record with the current value, its default, limits and presets; any number of
// DistributedValue_c objects bind to a name and hear every change of it through their changed
// signal, and objects that listen to all hear every change of every value.
//
// Threads: no locking. The registry, the records and the listener list belong to the game's
// main thread; the changed signals run on the thread that sets the value.
// Cost: lookups are O(log n) in the number of names; a change notifies every bound object and
// every global listener.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class DistributedValue_c
{
public:
    // (value, name, tag). Slots may take the first zero to three arguments.
    using ChangedSignal = Signal<void, const Variant&, const String&, int>;

    // Tag of a record that no definition file has claimed.
    static constexpr int32_t k_DefaultTag = 4;
    // ListValues: every tag.
    static constexpr int32_t k_AllTags = 6;

    // The registry record of one name.
    struct TargetRecord
    {
        String m_Name;
        Variant m_Value;
        Variant m_Default;
        bool m_Saved = true;
        bool m_HasMinimum = false;
        bool m_HasMaximum = false;
        Variant m_Minimum;
        Variant m_Maximum;
        int32_t m_Tag = k_DefaultTag;
        std::vector<Variant> m_Presets;
        std::map<String, Variant> m_NamedPresets;
        // The objects bound to this name, in binding order (not owned).
        std::vector<DistributedValue_c*> m_cObserverList;
    };

    // The value of a name. An unknown name is logged and gives a shared void value.
    static const Variant& GetDValue(const String& name);
    // Clamps to the record's limits and stores the value; when it changed, notifies the bound
    // objects in binding order, then the global listeners. An unknown name is logged and
    // nothing changes (no record is created).
    static void SetDValue(const String& name, const Variant& value);
    static bool IsDefined(const String& name);
    // The record's tag; 4 for an unknown name.
    static int32_t GetTag(const String& name);
    // Copies each limit the record has into its output (outputs may be null); an unknown name
    // leaves both unchanged.
    static void GetLimits(const String& name, Variant* minimum, Variant* maximum);
    void GetLimits(Variant* minimum, Variant* maximum) const { GetLimits(m_Name, minimum, maximum); }
    // Unknown names: SetDefault does nothing, GetDefault gives the shared void value.
    static void SetDefault(const String& name, const Variant& value);
    static const Variant& GetDefault(const String& name);
    static int32_t GetPresetCount(const String& name);
    // The shared void value for an unknown name or an index out of range.
    static const Variant& GetPreset(const String& name, int32_t index);
    static const Variant& GetNamedPreset(const String& name, const String& presetName);
    // SetDValue with the preset, or with void when there is none.
    static void SelectPreset(const String& name, int32_t index);
    static void SelectNamedPreset(const String& name, const String& presetName);
    // Creates (or overwrites) the record with this value and saved flag, tag 0 and no limits,
    // without notifying anybody.
    static void Define(const String& name, const Variant& value, bool saved);
    // Records with a tag outside 0 to 4 are ignored. A new name gets a copy of the record (with
    // no bound objects); an existing one, when `overwrite` is set, takes the saved flag, limits,
    // value and tag and keeps its default, presets and bound objects. No signal is emitted.
    static void DefineRecord(const TargetRecord& record, bool overwrite);
    // Appends copies of the records of `tag` (every record for tag 6), in name order.
    static void ListValues(std::vector<TargetRecord>& out, int32_t tag, bool clearFirst);
    // Appends a preset to an existing record and, with a non-empty preset name, also stores a
    // copy under that name (replacing an earlier one); nothing for an unknown name.
    static void AddPreset(const String& name, const Variant& value, const String& presetName);

    // Preset files (DistributedValuePresets.cpp). LoadFromFile reads a definition file (define:
    // creates the records of `tag` with defaults, limits and presets) or a user file (applies the
    // values with SetDValue, skipping unknown names); only names in `wantedNames` when given.
    // False when the file cannot be loaded. SaveToFile writes the saved values of `tag` in name
    // order, atomically; always true.
    static bool LoadFromFile(const String& path, int32_t tag, bool define,
                             const std::set<String>* wantedNames = nullptr);
    static bool SaveToFile(const String& path, int32_t tag);

    // An empty name makes an unnamed object with a local value (bool false); any other name is
    // bound at once, which defines it (void, tag 4) when it is unknown.
    explicit DistributedValue_c(const String& name = String());
    // Binds to the source's name and listens to all when the source does; the local value and
    // the slots are not copied.
    DistributedValue_c(const DistributedValue_c& other);
    // Unbinds everything, then binds as the copy constructor does; keeps the local value and
    // the slots.
    DistributedValue_c& operator=(const DistributedValue_c& other);
    // Unbinds every name and leaves the listener list; the records stay defined.
    virtual ~DistributedValue_c();

    const String& GetName() const { return m_Name; }
    void SetName(const String& name);
    // The local value when unnamed, else the named value.
    const Variant& GetValue() const;
    // Unnamed: stores the local value and emits (value, "", 4) when it changed. Named:
    // SetDValue.
    void SetValue(const Variant& value);

    void ListenToAll();
    void StopListeningToAll();
    bool IsListeningToAll() const { return m_ListensToAll; }
    void Register(const String& name);
    void Unregister(const String& name);
    void UnregisterAll();

    ChangedSignal& GetChangedSignal() { return m_Changed; }

private:
    void Notify(const Variant& value, const String& name, int tag) { m_Changed.Emit(value, name, tag); }

    ChangedSignal m_Changed;
    String m_Name;
    std::set<String> m_BoundNames;
    Variant m_LocalValue{false};
    bool m_ListensToAll = false;
};

// The registry record under the name other code uses for it.
using DistributedValueSet = DistributedValue_c::TargetRecord;
