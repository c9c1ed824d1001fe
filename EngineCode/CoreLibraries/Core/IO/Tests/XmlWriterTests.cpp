#include "EngineCode/CoreLibraries/Core/IO/XmlWriter.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/XMLUtils.h"
#include "EngineCode/CoreLibraries/Core/IO/XmlText.h"
#include "EngineCode/CoreLibraries/CoreMath/AABB.h"
#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

TEST(XmlWriter, FloatTextIsFixedWithSixDecimals)
{
    struct Case
    {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "0.000000"},
        {-0.0f, "-0.000000"},
        {0.5f, "0.500000"},
        {-1.25f, "-1.250000"},
        {1e-7f, "0.000000"},
        {0.1f, "0.100000"},
        {16777216.0f, "16777216.000000"},
        {3.4028235e38f, "340282346638528859811704183484516925440.000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlWriter::FormatFloat(c.value), c.text) << c.value;
}

TEST(XmlWriter, MathValueFormsAndXmllint)
{
    AABB_c box(Vector3(-1.0f, 0.0f, 2.5f), Vector3(1.0f, 3.0f, 4.0f));
    Quaternion quat(0.0f, 0.5f, -0.25f, 1.0f);
    Vector3 v3(1.0f, 2.0f, 3.0f);
    Vector4 v4(0.125f, 0.0f, -1.0f, 1.0f);
    XmlWriter writer("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    writer.OpenTag("m");
    writer.WriteVector3(nullptr, &v3); // onto the open tag
    writer.WriteAABB("box", &box);
    writer.WriteQuaternion("rot", &quat);
    writer.WriteVector4("v", &v4);
    writer.CloseTag();
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<m x=\"1.000000\" y=\"2.000000\" z=\"3.000000\">\n"
                                 "\t<box min_x=\"-1.000000\" min_y=\"0.000000\" min_z=\"2.500000\" "
                                 "max_x=\"1.000000\" max_y=\"3.000000\" max_z=\"4.000000\"/>\n"
                                 "\t<rot x=\"0.000000\" y=\"0.500000\" z=\"-0.250000\" w=\"1.000000\"/>\n"
                                 "\t<v x=\"0.125000\" y=\"0.000000\" z=\"-1.000000\" w=\"1.000000\"/>\n"
                                 "</m>\n";
    EXPECT_EQ(writer.GetOutput(), expected);

    // What XMLUtils reads back is what was written.
    TiXmlDocument document;
    ASSERT_TRUE(XmlParse(document, writer.GetOutput().c_str()));
    AABB_c back;
    EXPECT_TRUE(XMLUtils::ReadAABB(document.RootElement(), "box", &back));
    EXPECT_EQ(back.m_Min.z, 2.5f);
    Quaternion quatBack;
    EXPECT_TRUE(XMLUtils::ReadQuaternion(document.RootElement(), "rot", &quatBack));
    EXPECT_EQ(quatBack.z, -0.25f);

    if (std::filesystem::exists("/usr/bin/xmllint"))
    {
        testsupport::TempDir dir;
        const std::string path = dir.File("m.xml");
        std::ofstream(path) << writer.GetOutput();
        EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + path + "'").c_str()), 0);
    }
}

TEST(XmlWriter, NullMathValuesAreReportedAndWriteNothing)
{
    testsupport::AssertSink sink;
    XmlWriter writer;
    writer.WriteAABB("b", nullptr);
    writer.WriteQuaternion("q", nullptr);
    writer.WriteVector3("v", nullptr);
    writer.WriteVector4(nullptr, nullptr);
    EXPECT_EQ(writer.GetOutput(), "");
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"aabb", 814}, {"quat", 722}, {"vec", 612}, {"vec", 668}};
    const auto reports = sink.Reports();
    ASSERT_EQ(reports.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(reports[i].expression, expected[i].first);
        EXPECT_EQ(reports[i].line, expected[i].second);
    }
}

TEST(XmlWriter, TextStreamForms)
{
    std::ostringstream stream;
    stream << "n=" << 5;
    XmlWriter writer;
    writer.OpenTag("t");
    writer.AddAttribute("s", stream);
    writer.WriteText(stream);
    writer.CloseTag();
    EXPECT_EQ(writer.GetOutput(), "<t s=\"n=5\">\nn=5\n</t>\n");
}
