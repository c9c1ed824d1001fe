/* The expression grammar. An LALR(1) parser whose state and value stacks hold exactly 200 entries
   and never grow: nesting that needs more stops the parse with "memory exhausted". Values on the
   stacks are Ptrs, so a failed parse releases every partial node when the stacks go away. */

%define api.pure full
%define api.prefix {expr_}
%param {void* scanner}
%parse-param {Ptr<EParserNode_c>* result}
%expect 0

%code requires {
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionNode.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

// Declared here rather than through api.value.type, which would also declare the type trivially
// copyable and let the generated code copy stacks of Ptrs with memcpy.
typedef Ptr<EParserNode_c> EXPR_STYPE;
#define EXPR_STYPE EXPR_STYPE
#define EXPR_STYPE_IS_DECLARED 1
}

%code {
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionScanInput.h"

#include <cstdio>

int expr_lex(EXPR_STYPE* value, void* scanner);

#define YYINITDEPTH 200
#define YYMAXDEPTH 200
// The stacks live in the parse function and never move, so nothing is ever allocated for them;
// naming an allocator of our own also turns the generated release into nothing.
#define YYSTACK_ALLOC(size) nullptr

namespace
{
// Reports on standard output, one line per failed parse.
void expr_error(void* /*scanner*/, Ptr<EParserNode_c>* /*result*/, const char* message)
{
    std::fputs(message, stdout);
    std::fputc('\n', stdout);
}

template <typename Node> Ptr<EParserNode_c> Binary(const Ptr<EParserNode_c>& left, const Ptr<EParserNode_c>& right)
{
    return ptr_new<Node>(left, right);
}

template <typename Node> Ptr<EParserNode_c> Unary(const Ptr<EParserNode_c>& operand)
{
    return ptr_new<Node>(operand);
}
} // namespace
}

%token TOK_VALUE 258
%token TOK_OR 259
%token TOK_AND 260
%token TOK_EQ 261
%token TOK_NE 262
%token TOK_GE 263
%token TOK_LE 264
%token TOK_LSHIFT 265
%token TOK_RSHIFT 266
%token TOK_NEG 267
%token TOK_ELSE 268
%token TOK_IF 269

%left TOK_OR TOK_AND
%left '<' '>' TOK_EQ TOK_NE TOK_GE TOK_LE
%left '-' '+'
%left '*' '/' '%'
%left '&' '|'
%left TOK_LSHIFT TOK_RSHIFT
%precedence TOK_NEG
%right '^'
%nonassoc TOK_ELSE TOK_IF

%%

input: exp { *result = $1; }
     ;

exp: TOK_VALUE { $$ = $1; }
   | exp '+' exp { $$ = Binary<EPOperatorAdd_c>($1, $3); }
   | exp '-' exp { $$ = Binary<EPOperatorSub_c>($1, $3); }
   | exp '*' exp { $$ = Binary<EPOperatorMul_c>($1, $3); }
   | exp '/' exp { $$ = Binary<EPOperatorDiv_c>($1, $3); }
   | exp '%' exp { $$ = Binary<EPOperatorMod_c>($1, $3); }
   | exp '&' exp { $$ = Binary<EPOperatorAND_c>($1, $3); }
   | exp '|' exp { $$ = Binary<EPOperatorOR_c>($1, $3); }
   | '-' exp %prec TOK_NEG { $$ = Unary<EPOperatorNeg_c>($2); }
   | '~' exp %prec TOK_NEG { $$ = Unary<EPOperatorInvert_c>($2); }
   | '!' exp %prec TOK_NEG { $$ = Unary<EPOperatorNOT_c>($2); }
   | exp '^' exp { $$ = Binary<EPOperatorPow_c>($1, $3); }
   | exp TOK_LSHIFT exp { $$ = Binary<EPOperatorLShift_c>($1, $3); }
   | exp TOK_RSHIFT exp { $$ = Binary<EPOperatorRShift_c>($1, $3); }
   | exp TOK_AND exp { $$ = Binary<EPLogicOperatorAND_c>($1, $3); }
   | exp TOK_OR exp { $$ = Binary<EPLogicOperatorOR_c>($1, $3); }
   | exp '<' exp { $$ = Binary<EPLogicOperatorLESS_c>($1, $3); }
   | exp '>' exp { $$ = Binary<EPLogicOperatorGREATER_c>($1, $3); }
   | exp TOK_LE exp { $$ = Binary<EPLogicOperatorLESSorEQ_c>($1, $3); }
   | exp TOK_GE exp { $$ = Binary<EPLogicOperatorGREATERorEQ_c>($1, $3); }
   | exp TOK_EQ exp { $$ = Binary<EPLogicOperatorEQUAL_c>($1, $3); }
   | exp TOK_NE exp { $$ = Binary<EPLogicOperatorNOTEQ_c>($1, $3); }
   | exp TOK_IF exp TOK_ELSE exp { $$ = ptr_new<EPTernaryOperator_c>($1, $3, $5); }
   | '(' exp ')' { $$ = $2; }
   ;

%%
