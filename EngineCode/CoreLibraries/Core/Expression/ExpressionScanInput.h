#pragma once
// What the expression scanner and the parse driver share (internal to this library): the text a
// scanner reads, the string literal it is assembling, and the scanner's life-cycle calls. One
// scanner instance serves one parse at a time; it is not thread-safe.

#include <cstddef>
#include <stdexcept>
#include <string>

struct ExpressionScanInput
{
    std::string m_Text;    // a copy of the parsed text, scanned in place
    std::string m_Literal; // the string literal being assembled, without its quotes
};

// Raised by the generated scanner's fatal-error hook; the parse driver catches it, fails the
// parse and throws the scanner away.
class ExpressionScannerFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The scanner's internal errors: prints the message and a newline on standard error, then throws
// ExpressionScannerFailure (never ends the process).
[[noreturn]] void ExpressionScannerFatalError(const char* message);

// Life cycle of one scanner (generated code). Create returns false when no memory was left.
bool ExpressionScannerCreate(ExpressionScanInput* input, void** scanner);
void ExpressionScannerDestroy(void* scanner);
// Points the scanner at the input's text (which it extends by the two end marks the scanner
// needs) in its ordinary start condition, so that the next token comes from the start of the
// text. The text must stay unchanged until the scanner is begun again or destroyed. False when no
// memory was left.
bool ExpressionScannerBegin(void* scanner);

// The parser (generated code): 0 success, 1 syntax error, 2 memory exhausted.
class EParserNode_c;
template <typename T> class Ptr;
int expr_parse(void* scanner, Ptr<EParserNode_c>* result);
