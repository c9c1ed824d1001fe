#pragma once
// The log core: one line per message with a fixed prefix, level text and category, repeat
// suppression, written to standard output and one log file.
//
// The state is built by dbInit in static storage and withdrawn by dbShutdown (the next dbInit
// starts it over); one recursive mutex in it serialises filtering, formatting and all
// appender output, so lines never interleave and a check that fires while logging may log too.
// Any thread may log while another runs dbShutdown: the shutdown waits for the lines already
// being written and every later one is dropped. The standard-output appender colours a line by
// its level only when standard output is a terminal, and resets the colour after each line.

#include <cstdarg>
#include <cstdint>
#include <string>

enum dbDebugLevel : int32_t
{
    dbINFO0 = 0,
    dbINFO1 = 1,
    dbINFO2 = 2,
    dbCODEWARNING = 3,
    dbDATAWARNING = 4,
    dbDATAERROR = 5,
    dbCODEERROR = 6,
    dbIMPORTANT = 7,
    dbINTERNAL = 8,
};

// Does nothing before the log state exists and after dbShutdown. May allocate.
void dbPrintf(int32_t level, int32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));
void dbVPrintf(int32_t level, int32_t category, const char* format, va_list args);
// The filter without the lock (a racy read is fine: dbPrintf filters again under the lock).
// False after dbShutdown or while no state exists. Never allocates.
bool dbShouldOutput(int32_t level, int32_t category);
void dbFlushAppenders();

// Appender flags: bit 0 standard output, bit 1 the log file.
void dbInit(uint32_t appenderFlags, bool registerExitHandler);
void dbShutdown();
// Opens "./<name>" for appending (write-through, missing folders created) unless a log file is
// already open, which is kept. True when a log file is open afterwards.
bool dbSetLogFile(const char* name);
void dbSetEnabled(bool enabled);

// Formats into 1024 characters (cut when longer), sends the text to the debugger output (no
// debugger channel exists here) and logs it at IMPORTANT in category Main.
void dbOutputDebugString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The level whose text ("INFO0: " .. "INTERNAL: ") starts `text`, ignoring case; otherwise
// `defaultLevel`. `prefixLength` (optional) receives the matched text's length, 0 without a match.
int32_t dbParseLevelPrefix(const char* text, int32_t defaultLevel, uint32_t* prefixLength);

// The server group id printed in every line; 0 until set.
void SetSGID(int32_t sgid);
int32_t GetSGID();

// The log directory, ".".
const char* dbGetLogDirectory();

namespace zrDebugInternals
{
struct dbDebugState;

// One destination of log lines. Output runs under the state mutex; an appender whose
// m_Enabled is false gets no lines but is still flushed.
class LogAppender
{
public:
    virtual ~LogAppender() = default;
    virtual void Output(const char* text, int32_t level, dbDebugState& state) = 0;
    virtual void Flush() = 0;

    bool m_Enabled = true;
};
} // namespace zrDebugInternals

// ---- Filter settings and the configuration file "dbDebug.conf" ----
// Every setter takes the state mutex and brings the filter's cached decisions up to date before
// it returns, so the next message is judged by the new settings. Without a state (before dbInit,
// after dbShutdown) the setters do nothing. Any thread.

// Sets the level of the named category: the listed slot of that name, else the first free one
// (names are cut to 47 characters); with all 128 slots taken by other names nothing changes.
void dbSetCategoryLevel(const char* name, int32_t level);
// The threshold from decimal text; text without a leading number gives 3.
void dbSetThreshold(const char* text);
void dbSetThresholdLevel(int32_t level);
// Inclusive: only listed categories pass (from the threshold); exclusive: listed categories are
// dropped; select: a listed category passes from its own level, the rest from the threshold.
void dbSetOutputModeInclusive();
void dbSetOutputModeExclusive();
void dbSetOutputModeSelect();
// Level IMPORTANT passes in the inclusive and exclusive modes exactly while this is on.
void dbSetShowImportant(bool show);
// Empties the category list and sets every slot's level to 0.
void dbClearCategories();

// Loads the first of name + ".local", "../" + name + ".local", "../../" + name + ".local" and
// name that can be opened. Each attempt first empties the category list and selects the
// exclusive mode, so with no file at all the list ends up empty and the mode exclusive.
void dbLoadConfig(const std::string& name);
// Reads one configuration file (opened through the file layer's search paths): true for a null
// path and after a read, false when the file cannot be opened. Lines are cut to 255 characters.
bool dbReadConfigFile(const char* path);
// Re-entrant tokenizer: a non-null `text` starts a scan, null continues at `*cursor` (a null
// cursor is reported as "token != 0"). Skips leading delimiters, writes a 0 behind the token and
// leaves the cursor behind it; null at the end of the text.
char* dbTokenize(char* text, const char* delimiters, char** cursor);

// Registers a further appender; the log takes ownership and deletes it in dbShutdown. At most
// eight appenders in all (a ninth is reported and deleted at once).
void dbAddAppender(zrDebugInternals::LogAppender* appender);
