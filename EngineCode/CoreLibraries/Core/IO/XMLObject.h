#pragma once
// Base of objects built from an XML description, and the process-wide class map that binds
// element names to creation functions ("Button" makes a button). Frame thread only; no lock.

#include "EngineCode/CoreLibraries/Core/IO/XMLDataContainer.h"

#include <string>

class XMLObject;

using XMLCreateFunction = Ptr<XMLObject> (*)(const Ptr<XMLDataContainer>& description);

class XMLFactoryGuard : public PtrTarget
{
public:
    explicit XMLFactoryGuard(const std::string& name) : m_Name(name) {}
    // Unregisters its name.
    ~XMLFactoryGuard() override;

private:
    std::string m_Name;
};

class XMLObject : public PtrTarget
{
public:
    // The description is not kept: derived classes read what they need while constructing.
    explicit XMLObject(const Ptr<XMLDataContainer>& description);
    ~XMLObject() override;

    // A name already registered is reported and then replaced.
    static void RegisterClass(const std::string& name, XMLCreateFunction create);
    static Ptr<XMLFactoryGuard> RegisterClassGuarded(const std::string& name, XMLCreateFunction create);
    // A name that is not registered is reported and nothing changes.
    static void UnregisterClass(const std::string& name);

    // The object of the class registered under the description's name; null when unknown.
    static Ptr<XMLObject> Create(const Ptr<XMLDataContainer>& description);
    // From a node of a loaded tree (null: the first root).
    static Ptr<XMLObject> Create(const IOBinaryXMLFile& tree, const BinaryXMLNode* node);
    // Loads the file (writing its binary copy) and creates from its first root, or from that
    // root's first child when the root is named "root".
    static Ptr<XMLObject> CreateFromFile(const std::string& path);
};
