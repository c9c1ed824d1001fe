#pragma once
// The client's part of every crash, assertion and bug report: the installation's files and the
// values that describe the machine, the player and the place in the world.
//
// Assertions and bug reports run AddClientValues in full on the thread that builds the report.
// A crash cannot: its signal handler may only do async-signal-safe work, and the report is sent
// at the next start by another process. So the frame thread refreshes a snapshot of the values
// about once a second (RefreshCrashSnapshot) into one of two preallocated buffers;
// WriteCrashSnapshot (inside the signal handler) writes the published one to "CrashValues.txt",
// and AddCrashValues (the next start's crash report) attaches the files and adds the saved values.
//
// The objects the values come from (engine character, client object, configuration, resource
// databases, memory benchmark) belong to other parts of the client; the program hands them in
// through Sources. A source that is not set, or answers false, leaves its values out.

#include <cstdint>
#include <functional>
#include <string>

class HTTPSubmit_c;

namespace ClientBugReport
{
// The client's own character, when the engine exists and the character is set.
struct CharacterFacts
{
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_Z = 0.0f;
    bool m_HasFigure = false; // an active collectable figure
    std::string m_FigureName;
    int32_t m_FigureInstance = 0;
    std::string m_Name;
    bool m_HasRace = false; // the name tables know stat 89's value
    std::string m_Race;
    bool m_HasClass = false; // likewise stat 304
    std::string m_Class;
    int32_t m_Level = 0;
    bool m_HasPlayfield = false;
    int32_t m_Playfield = 0;
};

// The client object's link facts, when the client object exists.
struct ClientFacts
{
    std::string m_Territory;
    std::string m_GameServer; // "<unknown>" is left out
    std::string m_LoginName;
    double m_Latency = 0.0;
};

struct Sources
{
    std::function<bool(CharacterFacts&)> m_Character;
    std::function<bool(ClientFacts&)> m_Client;
    // The setting "UniverseAddr" when the universe configuration exists.
    std::function<bool(std::string&)> m_UniverseAddress;
    // "%s%s/" of the resource-database server's host name and data set, when it has a host name.
    std::function<bool(std::string&)> m_DataSet;
    // The preferences file, when the preferences controller's file flag is set.
    std::function<bool(std::string&)> m_PreferencesFile;
    // Writes the resource manager's state report and gives the file's name, when it exists.
    std::function<bool(std::string&)> m_ResourceManagerReport;
    // When a memory report should carry a memory snapshot: the snapshot's size limit in bytes.
    std::function<bool(uint32_t&)> m_MemorySnapshotLimit;
    // The memory benchmark's result text.
    std::function<std::string()> m_MemoryBenchmark;
};

// Replaces every source. Call on the frame thread while no report is being built.
void SetSources(Sources sources);

// Adds the files and values to `report`; answers the result of the last field added ("x64").
// Runs on the thread that builds the report and reads the sources without locks. Empties the
// tooltip information afterwards.
bool AddClientValues(HTTPSubmit_c& report);
// The same shape for the bug-report callbacks of the engine.
void AddClientValuesHook(HTTPSubmit_c& report);

// Tooltip information: appended to by the tooltip hooks, emptied by each full report. Any
// thread (under a lock).
void AppendTooltipInfo(const std::string& text);
std::string GetTooltipInfo();

// One playfield change of the client's own character: appended to the teleport history, which
// lives until the process ends. Frame thread. `hasPlayfield` false adds nothing.
void OnNewMainDynel(bool hasPlayfield, uint32_t playfield, float x, float y, float z);
// Test seam: empties the history, the tooltip information, the sources and the crash snapshot.
void ResetForTesting();

// Rebuilds the crash snapshot from the current values (without emptying the tooltip text) and
// publishes it. Frame thread (one writer); costs one report's worth of formatting.
void RefreshCrashSnapshot();
// RefreshCrashSnapshot when at least a second passed since the last refresh; every frame.
void RefreshCrashSnapshotPeriodically();
// Inside the crash signal handler: writes the published snapshot to "CrashValues.txt" in the
// working directory with open/write/close only. Stops later refreshes from publishing.
void WriteCrashSnapshot();
// The report of the crash the previous run left (next start): the files of step one, then the
// values saved in "CrashValues.txt", which is deleted afterwards. A missing file adds no values.
void AddCrashValues(HTTPSubmit_c& report);
// The file name the snapshot is written to.
const char* GetCrashSnapshotFileName();
// Test seam: the text a snapshot holds now (the published buffer).
std::string GetPublishedCrashSnapshot();
} // namespace ClientBugReport
