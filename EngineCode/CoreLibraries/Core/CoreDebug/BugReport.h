#pragma once
// The bug report: one XML document <BugReport> with the report's identity, machine facts, named
// values and attached files (base64 in CDATA), built in four growing parts and uploaded with one
// HTTP POST (BugReportUpload.h).
//
// Ownership: the shared report (CreateBugReport) lives for the process and is restarted by each
// report; async reports (CreateAsyncBugReport) live on the heap and delete themselves after the
// upload thread has sent them. A report object is used by one thread at a time. The process-wide
// settings (user, project, CC list) are meant to be set at start on the main thread.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdarg>
#include <cstdint>

class IOBase;
class MD5Digest;

class HTTPSubmit_c
{
public:
    // Initial capacities of the parts: header, details, attachments, trailer.
    HTTPSubmit_c(uint32_t headerCapacity, uint32_t detailsCapacity, uint32_t attachmentsCapacity,
                 uint32_t trailerCapacity);
    ~HTTPSubmit_c();
    HTTPSubmit_c(const HTTPSubmit_c&) = delete;
    HTTPSubmit_c& operator=(const HTTPSubmit_c&) = delete;

    // Empties the four parts, clears the cancel flag, writes the document's skeleton and the
    // machine facts, and, on the main thread, emits the report-created signal. Null texts count
    // as empty; a null category (or an empty e-mail) leaves its element out.
    void Start(const char* uniqueId, const char* email, const char* type, const char* category);

    // Appends <name>text</name> to the body; the text is escaped and cut at 16383 characters
    // (marked "(...)"). Texts of outside origin go in as the argument of "%s", never as the format.
    // False for an empty format or when the part cannot grow.
    bool AddValue(const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool AddValueV(const char* name, const char* format, va_list args);
    // Appends the escaped text to the body without an element; false for an empty text.
    bool AddDetailsText(const char* text);
    // Appends markup to the body as it is (a line of elements the caller built from escaped or
    // numeric content); false for an empty text.
    bool AddDetailsMarkup(const char* markup);

    // Attaches a file opened through the file layer, named after `storedName` or the path (without
    // its folders). Larger than `maxBytes`: its tail is kept. With `deleteAfter` the file is
    // deleted after a successful attach. False when the file cannot be opened or attached.
    bool AttachFile(const char* path, uint32_t maxBytes, const char* mimeType, bool deleteAfter,
                    const char* storedName);
    bool AttachMemory(const void* data, uint32_t length, const char* name, bool keepTail, uint32_t maxBytes,
                      const char* mimeType);
    // The text up to its terminator.
    bool AttachText(const char* text, const char* name, bool keepTail, uint32_t maxBytes, const char* mimeType);
    // The common writer: from the stream's start (or, when cut with keepTail, maxBytes before its
    // end), base64 in lines of 76 characters. A cut attachment's element name reads
    // "<stem>-TRUNCATED-FROM-<size><extension>".
    bool AddAttachment(IOBase& stream, const char* name, bool keepTail, uint32_t maxBytes, const char* mimeType);

    // Upload (BugReportUpload.cpp). Returns a BugReportSendResult.
    int32_t Send();
    // Sends all bytes on the open socket (0: the text's own length); on an error logs, closes
    // the socket and returns false.
    bool SendRaw(const char* bytes, uint32_t length);
    // 0 status 200 or 302, 1 no complete answer before the deadline, 2 another or no status.
    int32_t ReadResponse();

    // The next Send starts a thread that sends and then deletes this heap object.
    void SetAsync(bool async) { m_Async = async; }
    bool IsAsync() const { return m_Async; }

    // Set by the bug-report-files callback when the report must not be sent; the automatic
    // reports clear it before they call the callback and check it afterwards.
    void SetCancelled(bool cancelled) { m_Cancelled = cancelled; }
    bool IsCancelled() const { return m_Cancelled; }

    // The document as sent: header, details, attachments, trailer.
    struct Part
    {
        char* m_Data = nullptr;
        uint32_t m_Length = 0;
        uint32_t m_Capacity = 0;
    };
    const Part& GetHeader() const { return m_Header; }
    const Part& GetDetails() const { return m_Details; }
    const Part& GetAttachments() const { return m_Attachments; }
    const Part& GetTrailer() const { return m_Trailer; }
    uint32_t GetBodyLength() const;

private:
    friend struct BugReportUploader;
    void CloseSocket();

    Part m_Header;
    Part m_Details;
    Part m_Attachments;
    Part m_Trailer;
    bool m_Async = false;
    bool m_Cancelled = false;
    int32_t m_Socket = -1;
};

// Stores the main thread's id and the start time, reads "USERNAME" and builds the shared report.
void InitBugReporting(uint32_t mainThreadId);
// True once InitBugReporting has run: only then do failed checks build and send reports.
bool IsBugReportingInitialized();
// The shared report, started. Interactive reports use it one after the other.
HTTPSubmit_c* CreateBugReport(const char* uniqueId, const char* email, const char* type, const char* category);
// A new heap report that sends in the background and deletes itself, started.
HTTPSubmit_c* CreateAsyncBugReport(const char* uniqueId, const char* email, const char* type, const char* category);
// As above with the digest's 32 lower-case hex digits as the unique id.
HTTPSubmit_c* CreateBugReportFromDigest(const MD5Digest& digest, const char* email, const char* type,
                                        const char* category);
HTTPSubmit_c* CreateAsyncBugReportFromDigest(const MD5Digest& digest, const char* email, const char* type,
                                             const char* category);

// The fixed description of this build.
const char* GetBuildDescription();
// The "Platform" value of every report.
const char* GetBugReportPlatform();
void SetBugReportProject(const char* project);
// Splits at any of ",; " and appends each non-empty part to the CC list.
void AddBugReportCCs(const char* text);
// Empties the CC list (the list otherwise only grows; tests start from a clean list).
void ClearBugReportCCs();
const char* GetBugReportUserName();

// Emitted by Start on the main thread with (report, type, category) so that listeners add their
// values. Listeners connect on the main thread.
Signal<void, HTTPSubmit_c&, const char*, const char*>& GetBugReportCreatedSignal();
