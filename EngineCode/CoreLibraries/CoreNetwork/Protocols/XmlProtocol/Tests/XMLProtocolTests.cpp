#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/XmlProtocol/XMLProtocol.h"

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Tests/NetTestDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using net::protocol::XMLProtocol;

const std::string k_Malformed = "xml is malformed.  <message> root start tag not found at expected position.";
const std::string k_Nested = "xml contains nested nodes with same name as root node! <message>.  This is not allowed.";

// Records what the connection sends through its owner, too.
class SendingOwner : public nettest::RecordingOwner
{
public:
    void SendToConnection(uint32_t id, const BinaryStreamData& data) override
    {
        m_Sent.emplace_back(id, nettest::ToString(data));
    }
    std::vector<std::pair<uint32_t, std::string>> m_Sent;
};

struct XmlCase
{
    const char* name;
    std::vector<std::string> reads;
    uint32_t limit;
    std::vector<std::string> messages;
    // Empty: no error reply; otherwise the error text of the reply (and the link is dropped).
    std::string error;
    bool dropped;
};

void PrintTo(const XmlCase& c, std::ostream* out)
{
    *out << c.name;
}

class XmlFraming : public ::testing::TestWithParam<XmlCase>
{
};

TEST_P(XmlFraming, CutsDocumentsByTextSearch)
{
    const XmlCase& c = GetParam();
    SendingOwner owner;
    Ptr<nettest::FakeSocket> socket = ptr_new<nettest::FakeSocket>();
    {
        Ptr<XMLProtocol> connection = ptr_new_cast(new XMLProtocol(5, &owner, Ptr<net::Socket>(socket)));
        connection->SetMaximumMessageLength(c.limit);
        connection->OnConnected();
        for (const std::string& read : c.reads)
            if (socket->HasRead())
                socket->CompleteRead(read);
        socket->Forget();
    }
    EXPECT_EQ(owner.Messages(), c.messages);
    EXPECT_EQ(!owner.m_DropRequests.empty(), c.dropped);
    if (c.error.empty())
        EXPECT_TRUE(owner.m_Sent.empty());
    else
    {
        ASSERT_EQ(owner.m_Sent.size(), 1u);
        EXPECT_EQ(owner.m_Sent[0].first, 5u);
        EXPECT_EQ(owner.m_Sent[0].second, XMLProtocol::FormatError(String(c.error.c_str()), 0).c_str());
    }
}

constexpr uint32_t k_Limit = XMLProtocol::k_DefaultMaximumMessageLength;

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlFraming,
    ::testing::Values(
        XmlCase{"TenByteEmptyRootWaits", {"<message/>"}, k_Limit, {}, "", false},
        XmlCase{"EleventhByteDeliversTheEmptyRoot", {"<message/>", "\n"}, k_Limit, {"<message/>"}, "", false},
        XmlCase{"TwoDocumentsSeparatedByCrLf",
                {"<message a=\"1\"></message>\r\n<message b=\"2\"><x/></message>"},
                k_Limit,
                {"<message a=\"1\"></message>", "<message b=\"2\"><x/></message>"},
                "",
                false},
        XmlCase{"DocumentSplitOverReads", {"<mess", "age>hi</mes", "sage>"}, k_Limit, {"<message>hi</message>"}, "", false},
        // Without its closing tag a document is cut at a child's "/>".
        XmlCase{"ChildSelfCloseCutsAnUnfinishedDocument", {"<message><child/><more>"}, k_Limit, {"<message><child/>"}, "", false},
        XmlCase{"LeadingSpacesAreDelivered", {"  <message/>"}, k_Limit, {"  <message/>"}, "", false},
        XmlCase{"OnlyTabLfCrAreSkippedAfterADocument",
                {"<message/>\t\r\n <message/>\n"},
                k_Limit,
                {"<message/>", " <message/>"},
                "",
                false},
        XmlCase{"NestedRootIsRefused", {"<message><message/></message>"}, k_Limit, {}, k_Nested, true},
        XmlCase{"ClosingTagBeforeStartIsMalformed", {"</message><message>"}, k_Limit, {}, k_Malformed, true},
        XmlCase{"SelfCloseWithoutStartIsMalformed", {"<other attr/>"}, k_Limit, {}, k_Malformed, true},
        XmlCase{"TextWithoutMarkersWaits", {"just some text"}, k_Limit, {}, "", false},
        XmlCase{"DocumentAtTheLimit", {"<message/>\n"}, 10, {"<message/>"}, "", false},
        XmlCase{"SelfClosedRootBeforeAFullDocument",
                {"<message a=\"/\"/>\n<message>12</message>"},
                k_Limit,
                {"<message a=\"/\"/>", "<message>12</message>"},
                "",
                false},
        XmlCase{"FinishedDocumentOverTheLimit", {"<message/>\n<message>0123456789</message>"}, 16, {"<message/>"}, "", true},
        XmlCase{"UnfinishedDocumentOverTheLimit", {"<message>", "0123456789"}, 16, {}, "", true}),
    [](const ::testing::TestParamInfo<XmlCase>& info) { return std::string(info.param.name); });

TEST(XmlErrorReply, FormatsTheCodeOnlyWhenSetAndEscapesTheText)
{
    struct Case
    {
        std::string text;
        int32_t code;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"bad", 0, "<message command=\"error\"><error message=\"bad\" /></message>"},
        {"bad", -7, "<message command=\"error\"><error message=\"bad\" code=\"-7\"/></message>"},
        {"a<b>&\"c\"", 3,
         "<message command=\"error\"><error message=\"a&lt;b&gt;&amp;&quot;c&quot;\" code=\"3\"/></message>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(XMLProtocol::FormatError(String(c.text.c_str()), c.code).c_str()), c.reply) << c.text;
}

TEST(XmlErrorReply, IsLoggedAndSentOnTheConnectionsOwnId)
{
    nettest::LogCapture log;
    SendingOwner owner;
    Ptr<nettest::FakeSocket> socket = ptr_new<nettest::FakeSocket>();
    {
        Ptr<XMLProtocol> connection = ptr_new_cast(new XMLProtocol(9, &owner, Ptr<net::Socket>(socket)));
        EXPECT_FALSE(connection->IsAuthenticated());
        connection->OnConnected();
        socket->CompleteRead("</message> <message>");
        connection->SendText(String("<message/>"));
        socket->Forget();
    }
    EXPECT_EQ(log.CountContaining(k_Malformed), 1u);
    ASSERT_EQ(owner.m_Sent.size(), 2u);
    EXPECT_EQ(owner.m_Sent[1], std::make_pair(9u, std::string("<message/>")));
    EXPECT_EQ(owner.m_DropRequests, std::vector<uint32_t>{9u});
}

TEST(XmlConnectionIds, CountFromTheirOwnCounter)
{
    const uint32_t first = XMLProtocol::NextConnectionID();
    EXPECT_GE(first, 1u);
    EXPECT_EQ(XMLProtocol::NextConnectionID(), first + 1);
}
} // namespace
