#include "EngineCode/CoreLibraries/Core/IO/XmlReader.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

namespace
{
bool LoadText(XmlReader& reader, const std::string& text)
{
    IOBuffer buffer;
    buffer.Write(text.data(), text.size());
    buffer.Seek(0, 0);
    return reader.Load(buffer);
}
} // namespace

TEST(XmlReader, ChildrenByNameAndIndex)
{
    XmlReader reader;
    ASSERT_TRUE(LoadText(reader, "<r><Item n='0'/><Other/><Item n='1'/><Item n='2'>txt</Item></r>"));
    EXPECT_EQ(reader.GetElementName(), "r");
    EXPECT_EQ(reader.EnterChild("Item", 3), nullptr);
    EXPECT_EQ(reader.GetElementName(), "r");
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(reader.EnterChild("Item", i), nullptr);
        int32_t n = -1;
        EXPECT_TRUE(reader.GetAttributeInt("n", n));
        EXPECT_EQ(n, i);
        EXPECT_STREQ(reader.PopElement()->Value(), "r");
    }
    ASSERT_NE(reader.EnterChild("Item", 2), nullptr);
    std::string text;
    EXPECT_TRUE(reader.GetText(text));
    EXPECT_EQ(text, "txt");
    reader.PopElement();
    EXPECT_FALSE(reader.GetText(text));
}

TEST(XmlReader, FirstChildAndSiblings)
{
    XmlReader reader;
    ASSERT_TRUE(LoadText(reader, "<r><a/>text<b/></r>"));
    EXPECT_STREQ(reader.FirstChild()->Value(), "a");
    EXPECT_STREQ(reader.NextSibling()->Value(), "b");
    EXPECT_EQ(reader.NextSibling(), nullptr);
    testsupport::AssertSink sink;
    EXPECT_EQ(reader.NextSibling(), nullptr);
    EXPECT_TRUE(sink.Contains("m_pcCurrentNode"));
    EXPECT_STREQ(reader.PopElement()->Value(), "r");
    reader.PopElement();
    EXPECT_TRUE(sink.Contains("!m_cElementStack.empty()"));
}

TEST(XmlReader, TypedAttributes)
{
    XmlReader reader;
    ASSERT_TRUE(LoadText(reader, "<r i=' -12x' u='4000000000' big='99999999999' f='2.5' s='t' "
                                 "b1='YES' b2='2' b3='No' b4='true'/>"));
    int32_t i = 0;
    EXPECT_TRUE(reader.GetAttributeInt("i", i));
    EXPECT_EQ(i, -12);
    uint32_t u = 0;
    EXPECT_TRUE(reader.GetAttributeUInt("u", u));
    EXPECT_EQ(u, 4000000000u);
    EXPECT_TRUE(reader.GetAttributeUInt("big", u));
    EXPECT_EQ(u, UINT32_MAX);
    float f = 0;
    EXPECT_TRUE(reader.GetAttributeFloat("f", f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    std::string s;
    EXPECT_TRUE(reader.GetAttributeString("s", s));
    EXPECT_EQ(s, "t");
    struct BoolCase
    {
        const char* name;
        bool value;
    };
    for (const BoolCase& c : std::vector<BoolCase>{{"b1", true}, {"b2", false}, {"b3", false}, {"b4", true}})
    {
        bool b = !c.value;
        EXPECT_TRUE(reader.GetAttributeBool(c.name, b));
        EXPECT_EQ(b, c.value) << c.name;
    }
    EXPECT_FALSE(reader.GetAttributeInt("missing", i));
    EXPECT_EQ(reader.GetAttribute("missing"), nullptr);
}

TEST(XmlReader, ParseErrorAndNoDocument)
{
    XmlReader reader;
    testsupport::AssertSink sink;
    EXPECT_EQ(reader.GetDocumentValue(), "");
    EXPECT_TRUE(sink.Contains("m_pcXmlDocument"));
    EXPECT_FALSE(LoadText(reader, "<r><unclosed></r>"));
    EXPECT_FALSE(LoadText(reader, ""));
}
