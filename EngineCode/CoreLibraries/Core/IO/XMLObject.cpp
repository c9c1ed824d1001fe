#include "EngineCode/CoreLibraries/Core/IO/XMLObject.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <cstring>
#include <map>

namespace
{
constexpr const char* k_Source = "EngineCode/CoreLibraries/Core/IO/XMLObject";

std::map<std::string, XMLCreateFunction>& ClassMap()
{
    static std::map<std::string, XMLCreateFunction> s_cClassMap;
    return s_cClassMap;
}
} // namespace

XMLFactoryGuard::~XMLFactoryGuard()
{
    XMLObject::UnregisterClass(m_Name);
}

XMLObject::XMLObject(const Ptr<XMLDataContainer>& /*description*/) {}

XMLObject::~XMLObject() = default;

void XMLObject::RegisterClass(const std::string& name, XMLCreateFunction create)
{
    auto& map = ClassMap();
    if (map.find(name) != map.end())
        HandleAssert("s_cClassMap.find( cName ) == s_cClassMap.end()", k_Source, 40, 1);
    map[name] = create;
}

Ptr<XMLFactoryGuard> XMLObject::RegisterClassGuarded(const std::string& name, XMLCreateFunction create)
{
    RegisterClass(name, create);
    return ptr_new<XMLFactoryGuard>(name);
}

void XMLObject::UnregisterClass(const std::string& name)
{
    auto& map = ClassMap();
    auto it = map.find(name);
    if (it == map.end())
    {
        HandleAssert("i != s_cClassMap.end()", k_Source, 65, 1);
        return;
    }
    map.erase(it);
}

Ptr<XMLObject> XMLObject::Create(const Ptr<XMLDataContainer>& description)
{
    if (description == nullptr)
        return nullptr;
    auto& map = ClassMap();
    auto it = map.find(description->GetName());
    if (it == map.end() || it->second == nullptr)
        return nullptr;
    return it->second(description);
}

Ptr<XMLObject> XMLObject::Create(const IOBinaryXMLFile& tree, const BinaryXMLNode* node)
{
    Ptr<XMLDataContainer> root = ptr_new<XMLDataContainerRoot>(&tree, node != nullptr ? node : tree.GetNode(0));
    return Create(root);
}

Ptr<XMLObject> XMLObject::CreateFromFile(const std::string& path)
{
    IOBinaryXMLFile tree(path.c_str());
    if (!tree.LoadFile(e_BXmlWriteCopy) || tree.GetData() == nullptr || tree.GetDataSize() == 0 ||
        tree.GetRootCount() == 0)
        return nullptr;
    const BinaryXMLNode* node = tree.GetNode(0);
    const char* name = tree.GetNodeData(node);
    if (name != nullptr && std::strcmp(name, "root") == 0)
        node = tree.GetChild(node, 0);
    if (node == nullptr)
        return nullptr;
    return Create(tree, node);
}
