// Parses strict JSON documents, writes the trees out again and lets Python's json module judge
// that the written text means the same as the original: same structure, same strings, same
// integers, doubles equal to six decimals (the writer's fixed form).

#include "EngineCode/CoreLibraries/Core/Utils/JsonParser.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Exit status 0 when every pair agrees; each disagreement is printed on its own line.
const char* const k_CompareScript = R"PY(
import json, sys

def same(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        return type(a) is type(b) and a == b
    if isinstance(a, int) and -2**63 <= a < 2**64:
        return type(b) is int and a == b
    if isinstance(a, (int, float)):
        if not isinstance(b, (int, float)):
            return False
        a, b = float(a), float(b)
        return a == b or abs(a - b) <= 1e-6 + 1e-12 * abs(a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return isinstance(b, dict) and a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return type(a) is type(b) and a == b

folder, count = sys.argv[1], int(sys.argv[2])
failed = False
for i in range(count):
    try:
        with open(f"{folder}/{i}.in.json", "rb") as f:
            original = json.loads(f.read().decode("utf-8"))
        with open(f"{folder}/{i}.out.json", "rb") as f:
            written = json.loads(f.read().decode("utf-8"))
    except Exception as e:
        print(f"document {i}: {e!r}")
        failed = True
        continue
    if not same(original, written):
        print(f"document {i}: {original!r} != {written!r}")
        failed = True
sys.exit(1 if failed else 0)
)PY";

std::vector<std::string> Corpus()
{
    std::vector<std::string> documents = {
        R"J({"a":1,"b":[true,false,null]})J",
        R"J([])J",
        R"J({})J",
        R"J([[], {}, [[]], {"": {}}])J",
        R"J(42)J",
        R"J("top-level string")J",
        R"J(null)J",
        R"J(true)J",
        R"J({"menu":{"id":"file","value":"File","popup":{"menuitem":[{"value":"New","onclick":"CreateNewDoc()"},
            {"value":"Open","onclick":"OpenDoc()"},{"value":"Close","onclick":"CloseDoc()"}]}}})J",
        "{\r\n\t\"spaced\" :\r\n\t[ 1 ,\t2 ,\n 3 ]\r\n}\r\n",
        R"J(["\"", "\\", "\/", "\b", "\f", "\n", "\r", "\t"])J",
        R"J(["\u0000", "\u0001", "\u0007", "\u001f", "\u007f", "a\u0000b"])J",
        R"J(["\u00e9", "\u00E9", "\u65e5\u672c\u8a9e", "\u20ac", "\uffff"])J",
        R"J(["\ud83d\ude00", "\uD834\uDD1E", "x\udbff\udfffy"])J",
        "[\"raw \xC3\xA9\", \"\xE6\x97\xA5\xE6\x9C\xAC\", \"\xF0\x9F\x98\x80\", \"mixed \xC3\xA9\\u00e9\"]",
        "{\"\xC3\xA9t\xC3\xA9\": 1, \"ete\": 2, \"Zebra\": 3, \"apple\": 4, \"\": 5}",
        R"J({"dup": 1, "dup": [2], "dup": {"x": 3}})J",
        R"J([0, -0, 1, -1, 9223372036854775807, -9223372036854775808, 18446744073709551615])J",
        R"J([100000000000000000000, -100000000000000000000, 12345678901234567890123])J",
        R"J([0.0, -0.0, 0.5, -0.5, 0.1, 3.141592653589793, 2.718281828459045])J",
        R"J([1e3, 1E3, 1e+3, 1e-3, 1.5e2, -2.5E-2, 6.02214076e23])J",
        R"J([1e300, -1e300, 1.7976931348623157e308, 1.5e-10, 5e-324, 123456.7890125])J",
        R"J({"price": 19.99, "quantity": 3, "total": 59.97, "discount": -0.0001})J",
        R"J({"users":[{"id":1,"name":"Ann","tags":["a","b"],"active":true},{"id":2,"name":"Bo","tags":[],"active":false,"manager":null}]})J",
        R"J({"a":{"b":{"c":{"d":{"e":{"f":{"g":{"h":{"i":{"j":"deep"}}}}}}}}}})J",
        R"J([[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]])J",
        R"J({"text": "a & b < c > d", "html": "<b>bold</b>", "path": "C:\\dir\\file.txt", "url": "http:\/\/x.y\/z?q=1"})J",
        R"J(["tab\there", "line\nbreak", "cr\rlf\n", "quote \"inside\"", "back\\slash\\"])J",
        R"J({"empty": "", "space": " ", "nested": {"empty": [], "obj": {}}})J",
        R"J([true, false, null, [true], {"t": true, "f": false, "n": null}])J",
    };

    // Generated: a long string, a long array and mixed nesting 60 levels deep.
    std::string longText;
    for (int i = 0; i < 3000; ++i)
        longText += static_cast<char>('a' + i % 26);
    documents.push_back("{\"long\": \"" + longText + "\\u00e9\\n\"}");
    std::string longArray = "[";
    for (int i = 0; i < 1000; ++i)
        longArray += (i ? "," : "") + std::to_string(i * 7919 - 3000000) + (i % 3 == 0 ? ".25" : "");
    documents.push_back(longArray + "]");
    std::string deep;
    for (int i = 0; i < 30; ++i)
        deep += "[{\"k" + std::to_string(i) + "\":";
    deep += "\"bottom\"";
    for (int i = 0; i < 30; ++i)
        deep += "}]";
    documents.push_back(deep);
    return documents;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(JsonRoundTripTest, WrittenTextMeansWhatTheParsedTextMeant)
{
    if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not available";

    const testsupport::TempDir dir;
    const std::vector<std::string> documents = Corpus();
    for (size_t i = 0; i < documents.size(); ++i)
    {
        const Ptr<Json::JsonValue> root = Json::Parse(String(documents[i]));
        ASSERT_TRUE(root) << documents[i];
        WriteFile(dir.File(std::to_string(i) + ".in.json"), documents[i]);
        WriteFile(dir.File(std::to_string(i) + ".out.json"), root->ToString());
    }
    WriteFile(dir.File("compare.py"), k_CompareScript);

    const std::string command =
        "python3 '" + dir.File("compare.py") + "' '" + dir.Path() + "' " + std::to_string(documents.size()) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        report.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report, "");
}
} // namespace
