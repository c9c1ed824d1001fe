#include "EngineCode/CoreLibraries/Core/IO/XmlText.h"

#include "EngineCode/CoreLibraries/Core/IO/XmlNumbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string Nest(int depth, const std::string& inner = "")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}
} // namespace

TEST(XmlDepth, CountsOnlyRealElementNesting)
{
    struct Case
    {
        const char* label;
        std::string text;
        uint32_t limit;
        bool within;
    };
    const std::vector<Case> cases = {
        {"at limit", Nest(4), 4, true},
        {"over limit", Nest(5), 4, false},
        {"siblings do not nest", "<r><a/><a/><a/><a/><a/><a/></r>", 2, true},
        {"empty elements close", "<r><a x='1'/><a/></r>", 2, true},
        {"runs of empty elements", "<r><a/><b/><c/><d/><e/></r><r><a/></r>", 2, true},
        {"empty elements then nesting", "<a/><b/><a><a><a></a></a></a>", 3, true},
        {"comment markup ignored", "<r><!-- <a><a><a> --></r>", 1, true},
        {"cdata markup ignored", "<r><![CDATA[<a><a><a>]]></r>", 1, true},
        {"quoted '/>' does not close", "<a x='/>'><a x=\"/>\"><a>", 2, false},
        {"declaration ignored", "<?xml version='1.0'?><!DOCTYPE a><r/>", 1, true},
        {"unclosed tags count", "<a><a><a>", 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlDepthWithinLimit(c.text.c_str(), c.text.size(), c.limit), c.within) << c.label;
}

TEST(XmlDepth, ParseRefusesTooDeepTextWithAnError)
{
    TiXmlDocument ok;
    EXPECT_TRUE(XmlParse(ok, Nest(k_XmlMaxDepth).c_str()));
    TiXmlDocument deep;
    EXPECT_FALSE(XmlParse(deep, Nest(k_XmlMaxDepth + 1).c_str()));
    EXPECT_TRUE(deep.Error());
    EXPECT_EQ(deep.FirstChild(), nullptr);
}

// A parse succeeds only with a root element and nothing but white space and comments after the
// point where TinyXML stopped; an internal subset of the document type is stepped over whole.
TEST(XmlParse, NeedsARootElementAndTheWholeText)
{
    struct Case
    {
        const char* label;
        std::string text;
        int errorId; // TIXML_NO_ERROR when the parse succeeds
        const char* root;
    };
    const std::vector<Case> cases = {
        {"plain", "<r a='1'><c/></r>", TiXmlBase::TIXML_NO_ERROR, "r"},
        {"trailing space and comments", "<r/>\n  <!-- a -->\t<!-- b -->\n", TiXmlBase::TIXML_NO_ERROR, "r"},
        {"declaration without subset", "<?xml version='1.0'?><!DOCTYPE r SYSTEM 'r.dtd'><r/>",
         TiXmlBase::TIXML_NO_ERROR, "r"},
        {"internal subset",
         "<?xml version='1.0'?>\n<!DOCTYPE doc [\n<!ELEMENT doc (#PCDATA)>\n<!ATTLIST doc a CDATA '>'>\n]>\n"
         "<doc a='1'>text</doc>\n",
         TiXmlBase::TIXML_NO_ERROR, "doc"},
        {"subset with ] and > in literals, comments and instructions",
         "<!DOCTYPE d SYSTEM \"x[y\" [<!ENTITY e \"]>\"><!-- ]> --><?pi ]>?><!ENTITY f ']>'>]><d/>",
         TiXmlBase::TIXML_NO_ERROR, "d"},
        {"comments and declaration only", "<?xml version='1.0'?><!-- none -->", TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY,
         nullptr},
        {"truncated after the subset", "<!DOCTYPE a [ <!ELEMENT a ANY> ]>", TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY,
         nullptr},
        {"subset never closed", "<!DOCTYPE a [ <!ELEMENT a ANY> <a/>", TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN, nullptr},
        {"text after the root", "<r/>junk", TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN, nullptr},
        {"stray subset end after the root", "<r/>]>", TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TiXmlDocument document;
        const bool parsed = XmlParse(document, c.text.c_str());
        EXPECT_EQ(parsed, c.errorId == TiXmlBase::TIXML_NO_ERROR);
        EXPECT_EQ(document.Error(), !parsed);
        EXPECT_EQ(document.ErrorId(), c.errorId);
        if (!parsed)
        {
            EXPECT_STRNE(document.ErrorDesc(), "");
        }
        else
        {
            ASSERT_NE(document.RootElement(), nullptr);
            EXPECT_STREQ(document.RootElement()->Value(), c.root);
        }
    }
    // The declaration with a subset keeps the rows of what follows it.
    TiXmlDocument document;
    ASSERT_TRUE(XmlParse(document, "<!DOCTYPE a [\n<!ELEMENT a ANY>\n]>\n<a/>"));
    EXPECT_EQ(document.RootElement()->Row(), 4);
}

TEST(XmlNumbers, DecimalPrefixAndLeadingNumber)
{
    struct IntCase
    {
        const char* text;
        int32_t value;
        bool overflow;
    };
    for (const IntCase& c : std::vector<IntCase>{{"  42abc", 42, false},
                                                 {"-7", -7, false},
                                                 {"+3", 3, false},
                                                 {"x1", 0, false},
                                                 {"", 0, false},
                                                 {"2147483647", INT32_MAX, false},
                                                 {"-2147483648", INT32_MIN, false},
                                                 {"2147483648", INT32_MAX, true},
                                                 {"-99999999999999999999", INT32_MIN, true}})
    {
        bool overflow = !c.overflow;
        EXPECT_EQ(XmlDecimalPrefix(c.text, &overflow), c.value) << c.text;
        EXPECT_EQ(overflow, c.overflow) << c.text;
    }
    struct FloatCase
    {
        const char* text;
        double value;
    };
    for (const FloatCase& c : std::vector<FloatCase>{{" 1.5e2x", 150.0},
                                                     {"-.25", -0.25},
                                                     {"+2", 2.0},
                                                     {"inf", 0.0},
                                                     {"nan", 0.0},
                                                     {"abc", 0.0},
                                                     {nullptr, 0.0}})
        EXPECT_DOUBLE_EQ(XmlLeadingNumber(c.text), c.value) << (c.text ? c.text : "null");
}
