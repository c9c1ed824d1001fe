#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(NetResult, EveryKindHasItsText)
{
    const struct
    {
        int32_t kind;
        const char* text;
    } cases[] = {
        {0, "The operation completed successfully"},
        {1, "Operation aborted"},
        {2, "End-of-file"},
        {3, "Connection reset"},
        {4, "Connection aborted"},
        {5, "Operation not supported"},
        {6, "Connection refused"},
        {7, "Connection timeout"},
        {8, "system said no"},
        {9, ""},
        {-1, ""},
    };
    for (const auto& c : cases)
    {
        const net::Result result(c.kind, "system said no");
        EXPECT_EQ(result.GetMessage(), c.text) << "kind " << c.kind;
        EXPECT_EQ(result.GetText() != nullptr, c.kind == 8) << "kind " << c.kind;
    }
}

TEST(NetResult, CopyKeepsTextOnlyForOther)
{
    const net::Result reset(net::Result::e_ConnectionReset, "ignored");
    const net::Result resetCopy(reset);
    EXPECT_EQ(resetCopy.GetKind(), net::Result::e_ConnectionReset);
    EXPECT_EQ(resetCopy.GetText(), nullptr);

    auto* other = new net::Result(net::Result::e_Other, "broken pipe");
    net::Result otherCopy(*other);
    EXPECT_NE(otherCopy.GetText(), other->GetText());
    delete other;
    EXPECT_EQ(otherCopy.GetMessage(), "broken pipe");

    net::Result assigned;
    assigned = otherCopy;
    assigned = assigned;
    EXPECT_EQ(assigned.GetMessage(), "broken pipe");
    assigned = reset;
    EXPECT_EQ(assigned.GetText(), nullptr);
}

TEST(NetResult, AsioErrorsMapToKinds)
{
    namespace e = boost::asio::error;
    const struct
    {
        boost::system::error_code error;
        int32_t kind;
    } cases[] = {
        {{}, net::Result::e_Success},
        {e::operation_aborted, net::Result::e_Aborted},
        {e::eof, net::Result::e_EndOfFile},
        {e::connection_reset, net::Result::e_ConnectionReset},
        {e::connection_aborted, net::Result::e_ConnectionAborted},
        {e::connection_refused, net::Result::e_Other},
        {e::timed_out, net::Result::e_Other},
        {e::bad_descriptor, net::Result::e_Other},
    };
    for (const auto& c : cases)
    {
        const net::BoostResult result(c.error);
        EXPECT_EQ(result.GetKind(), c.kind) << c.error.message();
        // The system's own wording for every kind, and no stored text.
        EXPECT_EQ(result.GetMessage(), c.error.message());
        EXPECT_EQ(result.GetText(), nullptr);
    }
}

TEST(NetResult, PlainCopyOfSystemErrorKeepsTheSystemText)
{
    const net::BoostResult refused(boost::asio::error::connection_refused);
    const net::Result copy(refused);
    EXPECT_EQ(copy.GetKind(), net::Result::e_Other);
    EXPECT_EQ(copy.GetMessage(), refused.GetMessage());

    const net::Result aborted{net::BoostResult(boost::asio::error::operation_aborted)};
    EXPECT_EQ(aborted.GetMessage(), "Operation aborted");
}
} // namespace
