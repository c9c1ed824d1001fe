#include "EngineCode/CoreLibraries/Core/IO/XMLUtils.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBinaryXMLFile.h"
#include "EngineCode/CoreLibraries/CoreMath/AABB.h"
#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
// Parses the text; the root element is the element under test.
struct Doc
{
    explicit Doc(const char* text) { EXPECT_TRUE(XmlParse(document, text)) << text; }
    const TiXmlElement* Root() const { return document.RootElement(); }
    TiXmlDocument document;
};
} // namespace

TEST(XMLUtils, ParseIntTable)
{
    struct Case
    {
        const char* text;
        int32_t value;
        bool ok;
        const char* report;
    };
    const Case cases[] = {
        {" \t-12 \t", -12, true, nullptr},
        {"+7", 7, true, nullptr},
        {"2147483647", INT32_MAX, true, nullptr},
        {"-2147483648", INT32_MIN, true, nullptr},
        {"12a", 0, false, "Integer format error"},
        {"", 0, false, "Integer format error"},
        {"-", 0, false, "Integer format error"},
        {"1 2", 0, false, "Integer format error"},
        {"0x10", 0, false, "Integer format error"},
        {"2147483648", 0, false, "Integer overflow"},
        {"-99999999999999999999", 0, false, "Integer overflow"},
    };
    for (const Case& c : cases)
    {
        testsupport::AssertSink sink;
        bool ok = !c.ok;
        EXPECT_EQ(XMLUtils::ParseInt(c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.report != nullptr)
            EXPECT_TRUE(sink.Contains(c.report)) << c.text;
        else
            EXPECT_EQ(sink.Count(), 0u) << c.text;
    }
}

TEST(XMLUtils, AttributeGettersReportAndFallBack)
{
    Doc doc("<e s='text' t='True' f='0' bad='TRUE' n=' 42 ' nx='4x'/>");
    struct Case
    {
        const char* name;
        bool boolValue;
        const char* report; // what GetBoolAttribute reports, or null
    };
    const Case cases[] = {
        {"t", true, nullptr},
        {"f", false, nullptr},
        {"bad", false, "Invalid boolean value"},
        {"missing", false, "There's no attribute called \"missing\""},
    };
    for (const Case& c : cases)
    {
        testsupport::AssertSink sink;
        EXPECT_EQ(XMLUtils::GetBoolAttribute(doc.Root(), c.name), c.boolValue) << c.name;
        if (c.report != nullptr)
            EXPECT_TRUE(sink.Contains(c.report)) << c.name;
        else
            EXPECT_EQ(sink.Count(), 0u) << c.name;
    }
    testsupport::AssertSink sink;
    EXPECT_EQ(XMLUtils::GetAttribute(doc.Root(), "s"), "text");
    EXPECT_EQ(XMLUtils::GetIntAttribute(doc.Root(), "n"), 42);
    EXPECT_EQ(sink.Count(), 0u);
    EXPECT_EQ(XMLUtils::GetIntAttribute(doc.Root(), "nx"), 0);
    EXPECT_TRUE(sink.Contains("Integer format error"));
    EXPECT_EQ(XMLUtils::GetAttribute(doc.Root(), "none"), "");
    EXPECT_TRUE(sink.Contains("false\nThere's no attribute called \"none\"\n"));
}

TEST(XMLUtils, SingleAndRequiredChildElements)
{
    Doc doc("<e><!-- c --><one/><two/><two/></e>");
    testsupport::AssertSink sink;
    EXPECT_NE(XMLUtils::GetSingleChildElement(doc.Root(), "one"), nullptr);
    EXPECT_NE(XMLUtils::GetRequiredChildElement(doc.Root(), "one"), nullptr);
    EXPECT_EQ(XMLUtils::GetSingleChildElement(doc.Root(), "none"), nullptr);
    EXPECT_EQ(sink.Count(), 0u);
    EXPECT_EQ(XMLUtils::GetRequiredChildElement(doc.Root(), "none"), nullptr);
    EXPECT_TRUE(sink.Contains("This element doesn't have a child element \"none\""));
    EXPECT_EQ(XMLUtils::GetSingleChildElement(doc.Root(), "two"), nullptr);
    EXPECT_TRUE(sink.Contains("Only one element of type \"two\" should be provided"));
    ASSERT_FALSE(sink.Reports().empty());
    EXPECT_EQ(sink.Reports().back().line, 486);
    EXPECT_EQ(XMLUtils::GetRequiredChildElement(doc.Root(), "two"), nullptr);
    EXPECT_EQ(sink.Reports().back().line, 472);
}

TEST(XMLUtils, ReadAABBFromElementAndTree)
{
    struct Case
    {
        const char* text;
        bool valid;
        Vector3 min;
        Vector3 max;
    };
    const Case cases[] = {
        // The box always reaches min + 1 on every axis.
        {"<e><b min_x='0' min_y='0' min_z='0' max_x='0.5' max_y='10' max_z='10'/></e>", true, {0, 0, 0}, {1, 10, 10}},
        {"<e><b min_x='-2' min_y='1' min_z='3' max_x='4' max_y='5' max_z='6'/></e>", true, {-2, 1, 3}, {4, 5, 6}},
        // A missing component makes the box invalid even though it has volume.
        {"<e><b min_x='0' min_y='0' min_z='0' max_x='4' max_y='4'/></e>", false, {}, {}},
        // An inverted axis is repaired by the growth to min + 1.
        {"<e><b min_x='5' min_y='0' min_z='0' max_x='-10' max_y='4' max_z='4'/></e>", true, {5, 0, 0}, {6, 4, 4}},
    };
    for (const Case& c : cases)
    {
        Doc doc(c.text);
        AABB_c box;
        EXPECT_EQ(XMLUtils::ReadAABB(doc.Root(), "b", &box), c.valid) << c.text;
        // The binary form reads the node's own attributes with the same rules.
        IOBinaryXMLFile tree;
        ASSERT_TRUE(tree.LoadFromText(c.text));
        AABB_c fromTree;
        EXPECT_EQ(XMLUtils::ReadAABB(&fromTree, tree, tree.FindChild(tree.GetNode(0), "b")), c.valid) << c.text;
        if (!c.valid)
            continue;
        for (const AABB_c* b : {&box, &fromTree})
        {
            EXPECT_EQ(b->m_Min.x, c.min.x) << c.text;
            EXPECT_EQ(b->m_Min.y, c.min.y) << c.text;
            EXPECT_EQ(b->m_Min.z, c.min.z) << c.text;
            EXPECT_EQ(b->m_Max.x, c.max.x) << c.text;
            EXPECT_EQ(b->m_Max.y, c.max.y) << c.text;
            EXPECT_EQ(b->m_Max.z, c.max.z) << c.text;
            EXPECT_EQ(b->m_HalfExtents.x, (c.max.x - c.min.x) * 0.5f) << c.text;
        }
    }
    Doc doc("<e/>");
    AABB_c box;
    EXPECT_FALSE(XMLUtils::ReadAABB(doc.Root(), "b", &box));
    testsupport::AssertSink sink;
    EXPECT_FALSE(XMLUtils::ReadAABB(doc.Root(), "b", nullptr));
    EXPECT_FALSE(XMLUtils::ReadAABB(nullptr, "b", &box));
    IOBinaryXMLFile tree;
    EXPECT_FALSE(XMLUtils::ReadAABB(&box, tree, nullptr));
    ASSERT_EQ(sink.Count(), 3u);
    EXPECT_EQ(sink.Reports()[0].expression, "aabb");
    EXPECT_EQ(sink.Reports()[1].expression, "xmlElement");
    EXPECT_EQ(sink.Reports()[2].expression, "node");
}

TEST(XMLUtils, ReadQuaternionAndVectors)
{
    Doc doc("<e x='1' y='2' z='3'><q x='0' y='0.5' z='-1' w='1'/><v x='1e2' y=' 2' z='3' w='x'/></e>");
    Quaternion q;
    EXPECT_TRUE(XMLUtils::ReadQuaternion(doc.Root(), "q", &q));
    EXPECT_EQ(q.y, 0.5f);
    EXPECT_EQ(q.z, -1.0f);
    Vector3 own;
    EXPECT_TRUE(XMLUtils::ReadVector3(doc.Root(), nullptr, &own));
    EXPECT_EQ(own.z, 3.0f);
    Vector3 v3;
    EXPECT_TRUE(XMLUtils::ReadVector3(doc.Root(), "v", &v3));
    EXPECT_EQ(v3.x, 100.0f);
    // An unreadable component leaves the output as it was.
    Vector4 v4(9, 9, 9, 9);
    EXPECT_FALSE(XMLUtils::ReadVector4(doc.Root(), "v", &v4));
    EXPECT_EQ(v4.y, 2.0f);
    EXPECT_EQ(v4.w, 9.0f);
    EXPECT_FALSE(XMLUtils::ReadVector4(doc.Root(), "missing", &v4));
    testsupport::AssertSink sink;
    EXPECT_FALSE(XMLUtils::ReadQuaternion(doc.Root(), "q", nullptr));
    EXPECT_FALSE(XMLUtils::ReadVector3(nullptr, "v", &v3));
    EXPECT_FALSE(XMLUtils::ReadVector4(doc.Root(), "v", nullptr));
    ASSERT_EQ(sink.Count(), 3u);
    EXPECT_EQ(sink.Reports()[0].expression, "quat");
    EXPECT_EQ(sink.Reports()[1].expression, "xmlElement");
    EXPECT_EQ(sink.Reports()[1].line, 586);
    EXPECT_EQ(sink.Reports()[2].expression, "vec");
    EXPECT_EQ(sink.Reports()[2].line, 635);
}

TEST(XMLUtils, DumpHTMLListsElementsSiblingsAndText)
{
    Doc doc("<r><a k='v'>hi<b/></a><c/></r>");
    std::string out;
    XMLUtils::DumpHTML(doc.Root()->FirstChildElement(), out, 0);
    const std::string pad = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
    EXPECT_EQ(out, "&lt;a k=\"v\"&gt;<br>\n" + pad + "&lt;b&gt;<br>\n" + pad + "&lt;/b&gt;<br>\n" + pad +
                       "hi<br>\n&lt;/a&gt;<br>\n&lt;c&gt;<br>\n&lt;/c&gt;<br>\n");
}
