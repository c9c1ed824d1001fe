// Keys and configuration files: the first line of the input is a key (command-line options
// become keys), the rest a configuration document. The document is merged, the key is stored,
// resolved, enumerated and looked up strictly, and the tree is exported and merged again; a
// crash, leak or sanitizer report is the failure.
#include "EngineCode/CoreLibraries/CoreConfig/ConfigTree.h"

#include "EngineCode/TestSupport/FuzzAsserts.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testsupport::SilenceAssertsForFuzzing();

    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    const std::string key = input.substr(0, lineEnd);
    const std::string document = lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);

    cfg::ConfigTree_t tree;
    tree.ImportXML(document);
    tree.GetValue(key, "default");
    tree.HasKey(key);
    tree.GetInt(key, 1);
    tree.GetBool(key, false);
    tree.SetValue(key, "value");
    tree.GetValue(key, "default");
    cfg::ConfigTree_t::KindOfKey(key);
    if (!key.empty())
        cfg::ConfigTree_t::ParentKey(key);
    // The strict search tries a number of trials cubic in the key's elements: keep keys short.
    if (key.size() <= 64)
        tree.FindNodeStrict(key, nullptr);
    if (key.find("[*]") != std::string::npos)
        tree.ValueEnumeration(key, true);
    tree.FindValueRelative(key, "Kind");
    tree.ExpandReferences(key, document.substr(0, 256));

    cfg::ConfigTree_t copy;
    copy.ImportTree(tree);
    copy.GetValue(key, "default");
    return 0;
}
