#include "EngineCode/CoreLibraries/Core/IO/IOXMLFile.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
void WriteWhole(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST(IOXMLFile, LoadReplacesTheWholeDocument)
{
    testsupport::TempDir dir;
    WriteWhole(dir.File("a.xml"), "<first><x/></first>");
    WriteWhole(dir.File("b.xml"), std::string("<second/>\0", 10)); // ends in a zero: parsed in place
    IOXMLFile document;
    ASSERT_TRUE(document.LoadFile(dir.File("a.xml")));
    ASSERT_TRUE(document.LoadFile(dir.File("b.xml")));
    ASSERT_NE(document.RootElement(), nullptr);
    EXPECT_STREQ(document.RootElement()->Value(), "second");
    EXPECT_EQ(document.RootElement()->NextSibling(), nullptr);
    EXPECT_FALSE(document.LoadFile(dir.File("missing.xml")));
    EXPECT_EQ(document.FirstChild(), nullptr);
}

TEST(IOXMLFile, ParseErrorsStayInTheDocument)
{
    testsupport::TempDir dir;
    WriteWhole(dir.File("bad.xml"), "<a>\n<b></a>");
    IOXMLFile document;
    EXPECT_TRUE(document.LoadFile(dir.File("bad.xml")));
    EXPECT_TRUE(document.Error());
    EXPECT_GT(document.ErrorRow(), 0);

    // No root element (a document type whose subset is all there is), or text left after the
    // root: read and handed to the parser (true), with the failure in the error state.
    for (const char* text : {"<?xml version='1.0'?>\n<!DOCTYPE a [\n<!ELEMENT a ANY>\n]>\n", "<a/>\n]>\n"})
    {
        SCOPED_TRACE(text);
        WriteWhole(dir.File("bad.xml"), text);
        EXPECT_TRUE(document.LoadFile(dir.File("bad.xml")));
        EXPECT_TRUE(document.Error());
        EXPECT_STRNE(document.ErrorDesc(), "");
    }
    // The same declaration before a root element is read whole.
    WriteWhole(dir.File("good.xml"), "<!DOCTYPE a [\n<!ELEMENT a ANY>\n]>\n<a b='1'/>");
    EXPECT_TRUE(document.LoadFile(dir.File("good.xml")));
    EXPECT_FALSE(document.Error());
    ASSERT_NE(document.RootElement(), nullptr);
    EXPECT_STREQ(document.RootElement()->Attribute("b"), "1");
}

TEST(IOXMLFile, PathLengthLimit)
{
    IOXMLFile document;
    EXPECT_FALSE(document.LoadFile(std::string(1014, 'a')));
    // 1013 characters pass the check and then fail only because no such file exists.
    EXPECT_FALSE(document.LoadFile(std::string(1013, 'a')));
}

TEST(IOXMLFile, ParseFromStream)
{
    IOXMLFile document;
    IOBuffer empty;
    EXPECT_FALSE(document.Parse(empty));
    IOBuffer text;
    text.Write("xx<r/>", 6);
    text.Seek(2, 0);
    EXPECT_TRUE(document.Parse(text));
    EXPECT_STREQ(document.RootElement()->Value(), "r");
}

TEST(IOXMLFile, SaveCreatesFoldersAndWritesWellFormedXml)
{
    testsupport::TempDir dir;
    IOXMLFile document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "yes"));
    auto* root = new TiXmlElement("Root");
    root->SetAttribute("quote", "a\"<&>b");
    document.LinkEndChild(root);
    const std::string path = dir.File("new/dir/out.xml");
    ASSERT_TRUE(document.SaveFile(path.c_str()));
    const std::string text = ReadWhole(path);
    EXPECT_NE(text.find("<Root"), std::string::npos);
    IOXMLFile back;
    ASSERT_TRUE(back.LoadFile(path));
    EXPECT_FALSE(back.Error());
    EXPECT_STREQ(back.RootElement()->Attribute("quote"), "a\"<&>b");
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0);
}

TEST(IOXMLFile, SaveUsageErrors)
{
    testsupport::AssertSink sink;
    IOXMLFile document;
    EXPECT_FALSE(document.SaveFile(nullptr));
    EXPECT_TRUE(sink.Contains("IOXMLFile Unable to save File!\n"));
    EXPECT_FALSE(document.SaveFile(std::string(1024, 'a').c_str()));
    EXPECT_TRUE(sink.Contains("IOXMLFile Unable to save File: Filename["));
}

TEST(IOXMLFile, ConstructorResolvesNameAsGiven)
{
    testsupport::TempDir dir;
    WriteWhole(dir.File("c.xml"), "<c/>");
    IOXMLFile document(dir.File("c.xml"));
    EXPECT_EQ(std::string(document.Value()), dir.File("c.xml"));
    ASSERT_TRUE(document.LoadFile());
    EXPECT_STREQ(document.RootElement()->Value(), "c");
}
