#include "EngineCode/CoreLibraries/Core/IO/XmlWriter.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/XmlText.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

TEST(XmlWriter, RendersNestedTagsWithTabs)
{
    XmlWriter writer;
    writer.OpenTag("a");
    writer.OpenTag("b");
    writer.CloseTag();
    writer.CloseTag();
    EXPECT_EQ(writer.GetOutput(), "<a>\n\t<b/>\n</a>\n");
}

TEST(XmlWriter, TextContent)
{
    XmlWriter writer;
    writer.OpenTag("t");
    writer.WriteText("hi");
    writer.CloseTag();
    EXPECT_EQ(writer.GetOutput(), "<t>\nhi\n</t>\n");

    XmlWriter nested;
    nested.OpenTag("a");
    nested.OpenTag("b");
    nested.WriteText(int32_t{-3});
    nested.WriteText(true, true);
    nested.WriteText(std::make_pair(1u, 2u), true);
    nested.CloseTag();
    nested.CloseTag();
    EXPECT_EQ(nested.GetOutput(), "<a>\n\t<b>\n\t-3 1 1:2\n\t</b>\n</a>\n");
}

TEST(XmlWriter, AttributeValueForms)
{
    XmlWriter writer;
    writer.OpenTag("e");
    writer.AddAttribute("s", "a<b");
    writer.AddAttribute("i", int32_t{-5});
    writer.AddAttribute("u", 4000000000u);
    writer.AddAttribute("f", 0.5f);
    writer.AddAttribute("b", false);
    writer.AddAttribute("p", std::make_pair(3u, 4u));
    writer.AddAttributeFormat("x", "%d-%s", 7, "q'\"&>");
    writer.CloseTag();
    EXPECT_EQ(writer.GetOutput(), "<e s=\"a&lt;b\" i=\"-5\" u=\"4000000000\" f=\"0.500000\" b=\"false\" p=\"3:4\" "
                                  "x=\"7-q&apos;&quot;&amp;&gt;\"/>\n");
}

TEST(XmlWriter, RawAndEscapedText)
{
    XmlWriter writer;
    writer.OpenTag("t");
    writer.WriteText("a<b");
    writer.WriteEscapedText("c<d&e", true);
    writer.CloseTag();
    EXPECT_EQ(writer.GetOutput(), "<t>\na<b c&lt;d&amp;e\n</t>\n");
}

TEST(XmlWriter, UsageErrorsWriteNothing)
{
    testsupport::AssertSink sink;
    XmlWriter writer;
    writer.AddAttribute("x", "1");
    EXPECT_TRUE(sink.Contains("m_pcCurrentTag"));
    writer.OpenTag("t");
    writer.AddAttribute("x", "1");
    writer.AddAttribute("x", "2");
    EXPECT_TRUE(sink.Contains("XmlWriter: Attribute already defined."));
    writer.CloseTag();
    EXPECT_EQ(writer.GetOutput(), "<t x=\"1\"/>\n");
}

TEST(XmlWriter, HeaderAndReset)
{
    XmlWriter plain;
    EXPECT_EQ(plain.GetOutput(), "");
    XmlWriter writer("<?xml version=\"1.0\"?>");
    writer.OpenTag("a");
    writer.CloseTag();
    writer.OpenTag("open");
    writer.Reset();
    EXPECT_EQ(writer.GetOutput(), "<?xml version=\"1.0\"?>\n");
    writer.OpenTag("b");
    writer.CloseTag();
    EXPECT_EQ(writer.GetOutput(), "<?xml version=\"1.0\"?>\n<b/>\n");
}

TEST(XmlWriter, Base64OfABuffer)
{
    IOBuffer data;
    data.Write("\xff\xfe\x01", 3);
    XmlWriter writer;
    writer.OpenTag("d");
    writer.WriteText(data);
    writer.CloseTag();
    EXPECT_EQ(writer.GetOutput(), "<d>\n//4B\n</d>\n");
}

TEST(XmlWriter, WriteElementCopiesATinyXmlTreeAndPassesXmllint)
{
    TiXmlDocument document;
    ASSERT_TRUE(XmlParse(document, "<r a=\"1 &amp; 2\"><c k=\"&lt;v&gt;\">x &lt; y</c><c/></r>"));
    XmlWriter writer("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    writer.WriteElement(document.RootElement(), true);
    EXPECT_EQ(writer.GetOutput(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<r a=\"1 &amp; 2\">\n\t<c k=\"&lt;v&gt;\">\n\tx &lt; y\n\t</c>\n\t<c/>\n</r>\n");
    testsupport::TempDir dir;
    const std::string path = dir.File("w.xml");
    std::ofstream(path) << writer.GetOutput();
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0);
    TiXmlDocument back;
    EXPECT_TRUE(XmlParse(back, writer.GetOutput().c_str()));
    EXPECT_STREQ(back.RootElement()->FirstChildElement("c")->GetText(), "x < y");
}
