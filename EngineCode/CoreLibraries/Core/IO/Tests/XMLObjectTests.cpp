#include "EngineCode/CoreLibraries/Core/IO/XMLObject.h"

#include "EngineCode/CoreLibraries/Core/IO/Tests/IOTestXml.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace
{
class Button : public XMLObject
{
public:
    explicit Button(const Ptr<XMLDataContainer>& description)
        : XMLObject(description), m_Label(description->GetAttrString("label"))
    {
    }
    std::string m_Label;
};

Ptr<XMLObject> MakeButton(const Ptr<XMLDataContainer>& description)
{
    return ptr_new<Button>(description);
}

std::string LabelOf(const Ptr<XMLObject>& object)
{
    auto* button = dynamic_cast<Button*>(object.Get());
    return button != nullptr ? button->m_Label : "<none>";
}
} // namespace

TEST(XMLObject, CreatesByElementNameWhileRegistered)
{
    Ptr<XMLFactoryGuard> guard = XMLObject::RegisterClassGuarded("Button", &MakeButton);
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFromText("<template:Button label='t'/>"));
    EXPECT_EQ(LabelOf(XMLObject::Create(tree, nullptr)), "t");
    IOBinaryXMLFile other;
    ASSERT_TRUE(other.LoadFromText("<Slider/>"));
    EXPECT_EQ(XMLObject::Create(other, nullptr), nullptr);
    guard = nullptr;
    EXPECT_EQ(XMLObject::Create(tree, nullptr), nullptr);
}

TEST(XMLObject, RegistrationErrors)
{
    testsupport::AssertSink sink;
    XMLObject::RegisterClass("Twice", &MakeButton);
    XMLObject::RegisterClass("Twice", &MakeButton);
    EXPECT_TRUE(sink.Contains("s_cClassMap.find( cName ) == s_cClassMap.end()"));
    XMLObject::UnregisterClass("Twice");
    XMLObject::UnregisterClass("Twice");
    EXPECT_TRUE(sink.Contains("i != s_cClassMap.end()"));
}

TEST(XMLObject, CreateFromFileStepsIntoARootElement)
{
    Ptr<XMLFactoryGuard> guard = XMLObject::RegisterClassGuarded("Button", &MakeButton);
    testsupport::TempDir dir;
    std::ofstream(dir.File("wrapped.xml")) << "<root><Button label='inner'/></root>";
    std::ofstream(dir.File("plain.xml")) << "<Button label='plain'/>";
    EXPECT_EQ(LabelOf(XMLObject::CreateFromFile(dir.File("wrapped.xml"))), "inner");
    EXPECT_EQ(LabelOf(XMLObject::CreateFromFile(dir.File("plain.xml"))), "plain");
    EXPECT_EQ(XMLObject::CreateFromFile(dir.File("missing.xml")), nullptr);
}

// The program's normal loading path meets a newer binary copy whose root lists itself as its
// child: the copy is refused like any damaged one and the text is read instead.
TEST(XMLObject, CreateFromFileReadsTheTextBesideADamagedCopy)
{
    Ptr<XMLFactoryGuard> guard = XMLObject::RegisterClassGuarded("Button", &MakeButton);
    testsupport::TempDir dir;
    std::ofstream(dir.File("b.xml")) << "<Button label='from text'/>";
    std::filesystem::last_write_time(dir.File("b.xml"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(100));
    std::ofstream(dir.File("b.bxml"), std::ios::binary) << iotest::SelfContainingRootFile();
    EXPECT_EQ(LabelOf(XMLObject::CreateFromFile(dir.File("b.xml"))), "from text");
    EXPECT_EQ(LabelOf(XMLObject::CreateFromFile(dir.File("b.xml"))), "from text"); // the rewritten copy
}
