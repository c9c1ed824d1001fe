#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
std::string TextForm(const Variant& v)
{
    String out("unchanged");
    if (!v.ToTextForm(out))
        return "<none:" + out.GetStdString() + ">";
    return out.GetStdString();
}

Variant Parse(const char* text)
{
    Variant v;
    EXPECT_TRUE(v.FromString(text));
    return v;
}

Variant Archive()
{
    Variant v;
    v.Reserve(4);
    const uint32_t total = 4;
    std::memcpy(v.GetPayload(), &total, 4);
    v.SetTypeCode(Variant::T_ARCHIVE);
    return v;
}
} // namespace

TEST(VariantTextTests, DisplayAndStorableTexts)
{
    struct Case
    {
        const char* name;
        Variant value;
        const char* display;
        const char* storable;
    };
    const std::vector<Case> cases = {
        {"void", Variant(), "void", "void"},
        {"int8", Variant(int8_t(-5)), "-5", "-5"},
        {"int16", Variant(int16_t(300)), "300", "300"},
        {"uint32", Variant(uint32_t(0xFFFFFFFFu)), "-1", "-1"},
        {"int64", Variant(int64_t(-3000000000)), "-3000000000", "-3000000000"},
        {"bool", Variant(true), "true", "true"},
        {"float", Variant(1.5f), "1.500000", "1.500000"},
        {"float 0.1", Variant(0.1f), "0.100000", "0.100000"},
        {"double", Variant(0.1), "0.100000", "0.100000"},
        {"double big", Variant(1e20), "100000000000000000000.000000", "100000000000000000000.000000"},
        {"double -inf", Variant(-std::numeric_limits<double>::infinity()), "-inf", "-inf"},
        {"string", Variant("say \"hi\""), "say \"hi\"", "\"say \"hi\"\""},
        {"irect", Variant(IRect(1, -2, 3, 4)), "", "IRect(1,-2,3,4)"},
        {"ipoint", Variant(IPoint(-7, 8)), "", "IPoint(-7,8)"},
        {"rect", Variant(Rect(1, 2.5f, -3, 4)), "", "Rect(1.000000,2.500000,-3.000000,4.000000)"},
        {"point", Variant(Point(0.25f, 1)), "", "Point(0.250000,1.000000)"},
        {"identity", Variant(ID32(4294967295u, 2)), "", "Identity(4294967295,2)"},
        {"vector3", Variant(Vector3(1, 2, 3)), "", "Vector3(1.000000,2.000000,3.000000)"},
        {"resource", Variant(ResourceId(1000001, 7, ResourceIdSuffix{{1, 2, 3, 4}})), "", "ResourceID(1000001,7)"},
        {"archive", Archive(), "[Archive]", "<none:unchanged>"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.value.ToString().GetStdString(), c.display) << c.name;
        EXPECT_EQ(TextForm(c.value), c.storable) << c.name;
    }
}

TEST(VariantTextTests, NumberTextIgnoresTheProcessLocale)
{
    // A locale with a decimal comma must not change the texts. The test builds one into a folder
    // of its own (localedef, found through LOCPATH), so it runs on machines that have none.
    testsupport::TempDir locales;
    const std::string build = "localedef -i de_DE -f UTF-8 '" + locales.Path() + "/de_DE.UTF-8' 2>/dev/null";
    ASSERT_EQ(std::system(build.c_str()), 0) << "localedef (libc-bin, locales) could not build de_DE.UTF-8";
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    const char* previousPath = std::getenv("LOCPATH");
    const std::string savedPath = previousPath != nullptr ? previousPath : "";
    setenv("LOCPATH", locales.Path().c_str(), 1);
    const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const char* point = std::localeconv()->decimal_point;
    const std::string decimalPoint = point != nullptr ? point : "";
    const std::string text = Variant(1.5).ToString().GetStdString();
    const Variant parsed = Parse("2.25");
    const Variant rect = Parse("Rect(0.5,1,2,3)");
    std::setlocale(LC_ALL, saved.c_str());
    if (previousPath != nullptr)
        setenv("LOCPATH", savedPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
    ASSERT_TRUE(switched);
    ASSERT_EQ(decimalPoint, ",");
    EXPECT_EQ(text, "1.500000");
    EXPECT_EQ(parsed.GetFloat(), 2.25f);
    EXPECT_EQ(rect.GetRect().left, 0.5f);
}

TEST(VariantTextTests, FromStringGuessesTheKind)
{
    struct Case
    {
        const char* text;
        uint32_t type;
        const char* storable; // the value, seen through its storable text
    };
    const std::vector<Case> cases = {
        {"TRUE", Variant::T_BOOL, "true"},
        {"false", Variant::T_BOOL, "false"},
        {"True ", Variant::T_STRING, "\"True \""},
        {"12", Variant::T_INT32, "12"},
        {"+12", Variant::T_INT32, "12"},
        {"-0", Variant::T_INT32, "0"},
        {"-2147483648", Variant::T_INT32, "-2147483648"},
        {"2147483648", Variant::T_INT64, "2147483648"},
        {"3000000000", Variant::T_INT64, "3000000000"},
        {"0x1f", Variant::T_INT32, "31"},
        {"0xFFFFFFFF", Variant::T_INT64, "4294967295"},
        {"0X1F", Variant::T_STRING, "\"0X1F\""},
        {"-0x10", Variant::T_STRING, "\"-0x10\""},
        {"0x1.5", Variant::T_STRING, "\"0x1.5\""},
        {"1.5", Variant::T_FLOAT, "1.500000"},
        {"1.", Variant::T_FLOAT, "1.000000"},
        {"-.25", Variant::T_FLOAT, "-0.250000"},
        {".", Variant::T_FLOAT, "0.000000"},
        {"1.2.3", Variant::T_STRING, "\"1.2.3\""},
        {"1e5", Variant::T_STRING, "\"1e5\""},
        {" 5", Variant::T_STRING, "\" 5\""},
        {"", Variant::T_INT32, "0"},
        {"+", Variant::T_INT32, "0"},
        {"0x", Variant::T_INT32, "0"},
        {"\"abc\"", Variant::T_STRING, "\"abc\""},
        {"\"abc", Variant::T_STRING, "\"ab\""},
        {"\"\"", Variant::T_STRING, "\"\""},
        {"\"", Variant::T_STRING, "\"\""},
        {"Rect(1,2,3,4)", Variant::T_RECT, "Rect(1.000000,2.000000,3.000000,4.000000)"},
        {"Rect( 1.5, -2,3,4)junk", Variant::T_RECT, "Rect(1.500000,-2.000000,3.000000,4.000000)"},
        {"Rect(1,2,3)", Variant::T_STRING, "\"Rect(1,2,3)\""},
        {"Rect (1,2,3,4)", Variant::T_STRING, "\"Rect (1,2,3,4)\""},
        {"Point( COORD_MAX , 2.5 )", Variant::T_POINT, "Point(160000.000000,2.500000)"},
        {"Point(COORD_MAXIMUM,-1)", Variant::T_POINT, "Point(160000.000000,-1.000000)"},
        {"Point(x,y)", Variant::T_POINT, "Point(0.000000,0.000000)"},
        {"Point(", Variant::T_POINT, "Point(0.000000,0.000000)"},
        {"Point(1 2)", Variant::T_POINT, "Point(0.000000,0.000000)"},
        {"Point(1,2", Variant::T_POINT, "Point(1.000000,2.000000)"},
        {"Point(1234567890123456789012345678901,2)", Variant::T_POINT, "Point(0.000000,0.000000)"},
        {"Identity(50000,123)", Variant::T_IDENTITY, "Identity(50000,123)"},
        {"Identity(1)", Variant::T_STRING, "\"Identity(1)\""},
        {"ResourceID(5,7)", Variant::T_RESOURCEID, "ResourceID(5,7)"},
        {"Vector3(1,2,3.5)", Variant::T_VECTOR3, "Vector3(1.000000,2.000000,3.500000)"},
        {"IRect(1,-2,3,4)", Variant::T_IRECT, "IRect(1,-2,3,4)"},
        {"IPoint(3, 4)", Variant::T_IPOINT, "IPoint(3,4)"},
        {"IPoint(3;4)", Variant::T_STRING, "\"IPoint(3;4)\""},
        {"VOID", Variant::T_VOID, "void"},
        {"hello world", Variant::T_STRING, "\"hello world\""},
    };
    for (const Case& c : cases)
    {
        const Variant v = Parse(c.text);
        EXPECT_EQ(v.GetType(), c.type) << c.text;
        EXPECT_EQ(TextForm(v), c.storable) << c.text;
    }
}

TEST(VariantTextTests, ResourceTextHasAZeroSuffix)
{
    const Variant v = Parse("ResourceID(5,7)");
    const ResourceId id = v.GetResourceID();
    EXPECT_EQ(id.GetType(), 5u);
    EXPECT_EQ(id.GetInstance(), 7u);
    EXPECT_TRUE(id.GetSuffix().IsZero());
}

TEST(VariantTextTests, StorableTextRoundTrips)
{
    struct Case
    {
        const char* name;
        Variant value;
        uint32_t typeBack; // kinds without a text of their own come back as another kind
    };
    const std::vector<Case> cases = {
        {"void", Variant(), Variant::T_VOID},
        {"int32", Variant(-123456), Variant::T_INT32},
        {"int32 min", Variant(std::numeric_limits<int32_t>::min()), Variant::T_INT32},
        {"int64 large", Variant(std::numeric_limits<int64_t>::min()), Variant::T_INT64},
        {"int64 small", Variant(int64_t(5)), Variant::T_INT32},
        {"int8", Variant(int8_t(-8)), Variant::T_INT32},
        {"int16", Variant(int16_t(16)), Variant::T_INT32},
        {"bool", Variant(false), Variant::T_BOOL},
        {"string", Variant("a text well beyond sixteen bytes"), Variant::T_STRING},
        {"string with quote", Variant("he said \"no\""), Variant::T_STRING},
        {"empty string", Variant(""), Variant::T_STRING},
        {"irect", Variant(IRect(-1, 2, -3, 4)), Variant::T_IRECT},
        {"ipoint", Variant(IPoint(std::numeric_limits<int32_t>::min(), 9)), Variant::T_IPOINT},
        {"identity", Variant(ID32(0xFFFFFFFFu, 0x80000000u)), Variant::T_IDENTITY},
        {"float", Variant(0.25f), Variant::T_FLOAT},
        {"double", Variant(0.5), Variant::T_FLOAT},
        {"rect", Variant(Rect(0.5f, 1, -2, 3)), Variant::T_RECT},
        {"point", Variant(Point(-0.5f, 2)), Variant::T_POINT},
        {"vector3", Variant(Vector3(0.125f, -1, 1e6f)), Variant::T_VECTOR3},
        {"resource", Variant(ResourceId(1, 2)), Variant::T_RESOURCEID},
    };
    for (const Case& c : cases)
    {
        String text;
        ASSERT_TRUE(c.value.ToTextForm(text)) << c.name;
        const Variant back = Parse(text.c_str());
        EXPECT_EQ(back.GetType(), c.typeBack) << c.name << " via " << text.c_str();
        EXPECT_TRUE(back.Equals(c.value) || c.value.Equals(back)) << c.name << " via " << text.c_str();
    }

    // Floats keep six decimals only.
    const Variant rounded = Parse(TextForm(Variant(1.0f / 3.0f)).c_str());
    EXPECT_EQ(rounded.GetFloat(), 0.333333f);
}
