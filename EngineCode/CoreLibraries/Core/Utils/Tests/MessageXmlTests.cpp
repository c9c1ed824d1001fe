#include "EngineCode/CoreLibraries/Core/Utils/Message.h"

#include "EngineCode/CoreLibraries/Core/IO/IOXMLFile.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// ToXML into a fresh "Archive" element, printed compactly.
std::string Xml(const Message& message)
{
    TiXmlElement root("Archive");
    message.ToXML(&root);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    root.Accept(&printer);
    return printer.Str();
}

Message RoundTrip(const Message& message)
{
    TiXmlElement root("Archive");
    message.ToXML(&root);
    Message back;
    EXPECT_EQ(back.FromXML(&root), 0);
    return back;
}
} // namespace

TEST(MessageXml, SeveralItemsGoIntoAnArray)
{
    Message message;
    message.AddInt32("a", 1);
    message.AddInt32("a", 2);
    EXPECT_EQ(Xml(message), "<Archive><Array name=\"a\"><Int32 value=\"1\" /><Int32 value=\"2\" /></Array></Archive>");
    const Message back = RoundTrip(message);
    uint32_t type = 0;
    int32_t count = 0;
    ASSERT_EQ(back.GetInfo("a", &type, &count), 0);
    EXPECT_EQ(type, Message::e_Int32);
    EXPECT_EQ(count, 2);
    int32_t second = 0;
    EXPECT_EQ(back.FindInt32("a", &second, 1), 0);
    EXPECT_EQ(second, 2);
}

TEST(MessageXml, EveryWrittenTypeReadsBackEqual)
{
    Message nested;
    nested.AddString("inner", "deep");
    Message message;
    message.AddInt8("i8", -8);
    message.AddInt16("i16", -16);
    message.AddInt64("i64", -(int64_t{1} << 40));
    message.AddBool("b", true);
    message.AddFloat("f", 0.25f);
    message.AddDouble("d", -1.5);
    message.AddString("s", "quote \" and <tag> & 'x'");
    message.AddIRect("ir", IRect{1, 2, 3, 4});
    message.AddIPoint("ip", IPoint{5, -6});
    message.AddRect("r", Rect{0.5f, 1.5f, 2.5f, 3.5f});
    message.AddPoint("p", Point{7.5f, 8.5f});
    message.AddIdentity("id", ID32(10, 20));
    message.AddVector3("v", Vector3(1.0f, 2.0f, 3.0f));
    message.AddMessage("m", nested);
    const Message back = RoundTrip(message);
    // Reading back reverses nothing: FromXML adds in document order, which is list order.
    EXPECT_TRUE(back == message) << Xml(message) << "\n" << Xml(back);
}

TEST(MessageXml, RawValueFieldsAreNotWritten)
{
    Message message;
    message.AddValue32("raw", 5);
    message.AddValue64("raw64", 6);
    EXPECT_EQ(Xml(message), "<Archive />");
}

TEST(MessageXml, FromXmlSkipsUnnamedAndUnknownAndReadsVariants)
{
    TiXmlDocument document;
    ASSERT_TRUE(XmlParse(document, "<Archive><Int32 value='1'/><Int32 name='' value='2'/><Nope name='n' value='3'/>"
                                   "<Variant name='v' value='IPoint(3,4)'/><Int32 name='missing'/>"
                                   "<Array name='arr'><String value='&quot;x&quot;'/><String value='y'/></Array>"
                                   "</Archive>"));
    Message message;
    message.AddInt32("old", 1);
    EXPECT_EQ(message.FromXML(document.RootElement()), 0);
    uint32_t type = 0;
    EXPECT_EQ(message.GetInfo("old", &type, nullptr), -1);
    EXPECT_EQ(message.GetInfo("n", &type, nullptr), -1);
    ASSERT_EQ(message.GetInfo("v", &type, nullptr), 0);
    EXPECT_EQ(type, Message::e_IPoint);
    int32_t missing = -1;
    EXPECT_EQ(message.FindInt32("missing", &missing), 0);
    EXPECT_EQ(missing, 0);
    std::string text;
    EXPECT_EQ(message.FindString("arr", text, 1), 0);
    EXPECT_EQ(text, "y");
    EXPECT_EQ(message.GetFieldCount(), 3);
}

TEST(MessageXml, FileRoundTripPassesXmllint)
{
    testsupport::TempDir dir;
    Message message;
    message.AddString("name", "a&b");
    message.AddFloat("x", 2.0f);
    const std::string path = dir.File("sub/message.xml");
    ASSERT_EQ(message.SaveToXmlFile(path.c_str()), 0);
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0);
    Message back;
    ASSERT_EQ(back.LoadFromXmlFile(path.c_str()), 0);
    EXPECT_TRUE(back == message);
    EXPECT_EQ(back.LoadFromXmlFile(dir.File("missing.xml").c_str()), -1);
}

// A deeply nested archive (also one whose levels hold arrays) is written no deeper than the XML
// reader accepts, so that the file reads back; the levels beyond are written empty.
TEST(MessageXml, DeepNestingIsWrittenWithinTheReadersDepth)
{
    for (const bool inArrays : {false, true})
    {
        SCOPED_TRACE(inArrays ? "arrays" : "single archives");
        Message chain;
        chain.AddInt32("leaf", 7);
        for (int level = 0; level < 400; ++level)
        {
            Message outer;
            outer.AddMessage("n", chain);
            if (inArrays)
                outer.AddMessage("n", Message());
            chain = outer;
        }
        TiXmlElement root("Archive");
        chain.ToXML(&root);
        TiXmlPrinter printer;
        printer.SetStreamPrinting();
        root.Accept(&printer);
        const std::string text = printer.Str();
        EXPECT_TRUE(XmlDepthWithinLimit(text.c_str(), text.size()));
        EXPECT_FALSE(XmlDepthWithinLimit(text.c_str(), text.size(), k_XmlMaxDepth - 2)); // followed nearly that far

        testsupport::TempDir dir;
        const std::string path = dir.File("deep.xml");
        ASSERT_EQ(chain.SaveToXmlFile(path.c_str()), 0);
        Message back;
        ASSERT_EQ(back.LoadFromXmlFile(path.c_str()), 0);
        // Followed as far as it was written: the first levels are there.
        Message level1;
        ASSERT_EQ(back.FindMessage("n", level1), 0);
        Message level2;
        EXPECT_EQ(level1.FindMessage("n", level2), 0);
    }
}
