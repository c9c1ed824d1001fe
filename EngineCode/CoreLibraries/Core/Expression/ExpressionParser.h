#pragma once
// The expression language's entry points: parsing a text into a live tree (Parse), evaluating a
// text once (Evaluate), the registered expression contexts that resolve names, and the table of
// named constants.
//
// The language: integers ("42", "0x1F"), fractions ("3.25", a float), strings in double quotes
// (a backslash takes the next character literally), the bools true/yes/false/no, and names made
// of A-Z a-z 0-9 _ $ : ?. Operators from the loosest to the tightest binding: "||" "&&" (one
// level); "<" ">" "==" "!=" ">=" "<="; "+" "-"; "*" "/" "%"; bitwise "&" "|"; "<<" ">>"; prefix
// "-" "~" "!"; "^" (right-associative, a double); the conditional "c /? a /: b" binds tightest.
//
// A name is resolved once, while the text is scanned: first by the registered contexts in
// registration order (a context given to Parse is asked last), then by the constant table
// (case-insensitive), else it becomes a void constant and "Unknown variable <name>" is logged.
//
// Failures print "syntax error" or, when the nesting exceeds the parser's fixed 200-entry stacks,
// "memory exhausted" on standard output, and the parse yields nothing.
//
// Threads: every thread parses with a scanner of its own, so parses may run on several threads
// at once. The context list and the constant table are process-wide and locked; a context's
// Resolve runs on the parsing thread, without that lock, and must be safe there. A context given
// to Parse is asked by that parse only. A Resolve may itself parse (the nested parse gets a
// scanner of its own).

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionNode.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include <vector>

// Resolves names of an expression to nodes, for example nodes that follow outside values so that
// trees built from them stay current.
class ExpressionContext_c : public PtrTarget
{
public:
    ~ExpressionContext_c() override = default;

    // The node for `name` (zero-terminated, exactly as written), or null when this context does
    // not know it. Runs inside a parse, on the parsing thread.
    virtual Ptr<EParserNode_c> Resolve(const char* name) = 0;
    // Writes `text` and a newline to standard output.
    virtual void Print(const char* text);
};

namespace ExpressionParser
{
// The tree of `text`, or null when it is not exactly one valid expression. When `context` is
// given it is asked after the registered contexts, by this parse only. The tree belongs
// to the caller and keeps following its inputs until its root is released.
Ptr<EParserNode_c> Parse(const String& text, const Ptr<ExpressionContext_c>& context = nullptr);

// True when `text` parsed; then, when `result` is not null, it receives the value. The tree is
// released before returning. On failure `result` is left untouched.
bool Evaluate(const String& text, Variant* result, const Ptr<ExpressionContext_c>& context = nullptr);

// Appends a context to the list (the same context may be listed more than once).
void AddContext(const Ptr<ExpressionContext_c>& context);
// Removes the first entry holding that very object; nothing when it is not listed.
void RemoveContext(const ExpressionContext_c* context);
// The list itself, in registration order. Not locked: for set-up and tests, while no other
// thread parses or registers.
std::vector<Ptr<ExpressionContext_c>>& GetContexts();

// Creates or overwrites the constant `name` (stored lower-cased, A-Z only) with a copy of
// `value`. Trees built before keep the old value.
void SetConstant(const char* name, const Variant& value);

// The node for a scanned name: the first context's answer, else a new constant node with a copy
// of the constant's value, else a new void constant node (logging "Unknown variable <name>" at
// CODEERROR in the category ExpressionParser when the log accepts it).
Ptr<EParserNode_c> LookupVariable(const char* name);

// Frees the calling thread's scanner, together with any token value it still holds; the next
// parse builds a new one. Harmless when there is nothing to free. Called during shutdown; other
// threads' scanners go when their threads end.
void ReleaseScannerValue();
} // namespace ExpressionParser
