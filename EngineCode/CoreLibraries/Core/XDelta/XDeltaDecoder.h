#pragma once
// A VCDIFF (RFC 3284) delta decoder for what xdelta3 writes: the application header, the Adler-32
// checksum of each target window, and LZMA secondary compression of the data, instruction and
// address sections (one .xz stream per section kind, continued from window to window; each
// compressed section is the varint of its decoded size followed by the stream's next bytes).
// Copies come from a segment of the old file (VCD_SOURCE windows) or from the target window
// decoded so far.
//
// Refused: the DJW and FGK secondary compressors, application-defined code tables, and windows
// whose segment comes from the earlier target (VCD_TARGET), which xdelta3 never writes.
//
// The decoder is a step machine: DecodeInput reports one event at a time (header read, window
// started, output ready, window finished, input exhausted) or an error, which then sticks.
// Source and delta are borrowed whole and must outlive the decoder. Memory: one target window,
// the decoded sections of one window and up to three liblzma decoders, each within the limits.
// One thread at a time.

#include <lzma.h>

#include <cstdint>
#include <string>
#include <vector>

namespace XDelta
{
// Step events and errors; the numbers are those the xdelta3 library reports.
enum Result : int32_t
{
    XD3_INPUT = -17703,         // the delta is exhausted (at a window boundary or not: see Close)
    XD3_OUTPUT = -17704,        // a target window is ready: GetOutput, then ConsumeOutput
    XD3_GETSRCBLK = -17705,     // never reported: the whole source is one block in memory
    XD3_GOTHEADER = -17706,     // the file header was read
    XD3_WINSTART = -17707,      // a window's header was read
    XD3_WINFINISH = -17708,     // the window's output was taken
    XD3_TOOFARBACK = -17709,    // never reported
    XD3_INTERNAL = -17710,      // the decoder was used out of order
    XD3_INVALID = -17711,       // bad configuration or source
    XD3_INVALID_INPUT = -17712, // damaged or over-limit delta
    XD3_NOSECOND = -17713,      // a secondary compressor that is not available
    XD3_UNIMPLEMENTED = -17714, // a valid VCDIFF feature this decoder does not support
};

// Caps on what one delta may make the decoder produce or allocate.
struct DecodeLimits
{
    // Bytes of one target window (xdelta3 writes at most 8 MiB unless told otherwise).
    uint32_t m_MaxWindowSize = 1u << 24;
    // Bytes of the whole target.
    uint64_t m_MaxOutputSize = uint64_t(1) << 30;
    // Memory of each liblzma stream decoder (its dictionary, mostly).
    uint64_t m_MaxLzmaMemory = uint64_t(64) << 20;
};

class Decoder
{
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // 0, or XD3_INVALID when a limit is zero. Must come first.
    int32_t Config(const DecodeLimits& limits);
    // The whole old file. 0, or XD3_INVALID for null data with a size, XD3_INTERNAL before Config.
    int32_t SetSource(const uint8_t* data, uint64_t size);
    // The whole delta; no further input follows.
    void SetInput(const uint8_t* data, uint64_t size);

    // One step; see Result. Errors stick: every later call returns the same code.
    int32_t DecodeInput();
    // The window made ready by XD3_OUTPUT (empty otherwise); valid until ConsumeOutput.
    const uint8_t* GetOutputData() const { return m_Target.data(); }
    uint64_t GetOutputSize() const { return m_OutputReady ? m_Target.size() : 0; }
    void ConsumeOutput();
    // After XD3_INPUT: 0 when the delta ended cleanly between windows after its header,
    // XD3_INVALID_INPUT when it ended inside the header or a window, XD3_INTERNAL when closed
    // mid-step; an earlier error is returned again.
    int32_t Close();

    // Why the last error happened; "" while there is none.
    const std::string& GetMessage() const { return m_Message; }
    // Target bytes of the windows decoded so far.
    uint64_t GetTotalOutput() const { return m_TotalOutput; }

private:
    enum class State
    {
        Unconfigured,
        Header,
        WindowStart,
        WindowDecode,
        Output,
        WindowFinish,
        Failed,
    };
    enum SectionKind
    {
        e_Data = 0,
        e_Instructions = 1,
        e_Addresses = 2,
        e_SectionKinds = 3,
    };
    struct Span
    {
        const uint8_t* m_Data = nullptr;
        uint64_t m_Size = 0;
    };

    int32_t Fail(int32_t code, std::string message);
    int32_t ReadHeader();
    int32_t ReadWindowHeader();
    int32_t DecodeWindow();
    int32_t Decompress(SectionKind kind, Span raw, Span& decoded);
    int32_t RunInstructions(Span data, Span instructions, Span addresses);
    void EndLzma(SectionKind kind);

    DecodeLimits m_Limits;
    State m_State = State::Unconfigured;
    int32_t m_Error = 0;
    std::string m_Message;

    const uint8_t* m_Source = nullptr;
    uint64_t m_SourceSize = 0;
    const uint8_t* m_Input = nullptr;
    uint64_t m_InputSize = 0;
    uint64_t m_InputPos = 0;
    bool m_HasInput = false;
    bool m_SecondaryLzma = false;

    // The window being decoded.
    bool m_HasSegment = false;
    uint64_t m_SegmentSize = 0;
    uint64_t m_SegmentPos = 0;
    uint32_t m_TargetSize = 0;
    uint8_t m_DeltaIndicator = 0;
    bool m_HasChecksum = false;
    uint32_t m_Checksum = 0;
    Span m_Sections[e_SectionKinds];

    std::vector<uint8_t> m_Target;
    bool m_OutputReady = false;
    uint64_t m_TotalOutput = 0;

    std::vector<uint8_t> m_Decoded[e_SectionKinds];
    lzma_stream m_Lzma[e_SectionKinds];
    bool m_LzmaActive[e_SectionKinds] = {false, false, false};
};

// Adler-32 of `size` bytes, continuing from `adler` (1 for a fresh sum).
uint32_t Adler32(uint32_t adler, const uint8_t* data, uint64_t size);
} // namespace XDelta
