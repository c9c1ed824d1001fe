// Preset files of distributed values: definition files create the records of a group with their
// defaults, limits and presets; user files hold the saved values of one group.

#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOXMLFile.h"
#include "EngineCode/CoreLibraries/Core/Utils/Message.h"

#include <cstring>

namespace
{
// The value of a "Value" or "Archive" element into `target`; other elements leave it unchanged.
void ReadElementValue(const TiXmlElement& element, Variant& target)
{
    if (std::strcmp(element.Value(), "Archive") == 0)
    {
        Message message;
        message.FromXML(&element);
        target = Variant(message);
    }
    else if (std::strcmp(element.Value(), "Value") == 0)
    {
        target = Variant();
        if (const char* text = element.Attribute("value"); text != nullptr)
            target.FromString(text);
    }
}

bool FindRecordCopy(const String& name, DistributedValue_c::TargetRecord& out)
{
    if (!DistributedValue_c::IsDefined(name))
        return false;
    std::vector<DistributedValue_c::TargetRecord> records;
    DistributedValue_c::ListValues(records, DistributedValue_c::k_AllTags, true);
    for (auto& record : records)
    {
        if (record.m_Name == name)
        {
            out = std::move(record);
            return true;
        }
    }
    return false;
}

void DefineFromElement(const String& path, const String& name, int32_t tag, const TiXmlElement& element)
{
    DistributedValue_c::TargetRecord record;
    const bool existed = FindRecordCopy(name, record);
    if (existed)
        dbPrintf(dbCODEERROR, CodeName::DistributedValue, "LoadFromFile( %s ) redefines variable '%s'", path.c_str(),
                 name.c_str());
    record.m_Name = name;
    record.m_Tag = tag;
    record.m_HasMinimum = false;
    record.m_HasMaximum = false;
    record.m_Minimum = Variant();
    record.m_Maximum = Variant();
    record.m_Presets.clear();
    record.m_NamedPresets.clear();
    record.m_cObserverList.clear();
    ReadElementValue(element, record.m_Value);
    record.m_Default = record.m_Value;
    if (const char* text = element.Attribute("min"); text != nullptr)
    {
        record.m_Minimum.FromString(text);
        record.m_HasMinimum = true;
    }
    if (const char* text = element.Attribute("max"); text != nullptr)
    {
        record.m_Maximum.FromString(text);
        record.m_HasMaximum = true;
    }
    DistributedValue_c::DefineRecord(record, true);
    DistributedValue_c::SetDefault(name, record.m_Value);

    const TiXmlElement* presets = element.FirstChildElement("PresetList");
    if (presets == nullptr)
        return;
    for (const TiXmlElement* preset = presets->FirstChildElement(); preset != nullptr;
         preset = preset->NextSiblingElement())
    {
        Variant value;
        ReadElementValue(*preset, value);
        const char* presetName = preset->Attribute("name");
        DistributedValue_c::AddPreset(name, value, String(presetName != nullptr ? presetName : ""));
    }
}
} // namespace

bool DistributedValue_c::LoadFromFile(const String& path, int32_t tag, bool define, const std::set<String>* wantedNames)
{
    IOXMLFile document;
    if (!document.LoadFile(path.c_str()) || document.Error() || document.RootElement() == nullptr)
        return false;
    for (const TiXmlElement* element = document.RootElement()->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement())
    {
        const char* nameText = element->Attribute("name");
        const String name(nameText != nullptr ? nameText : "");
        if (wantedNames != nullptr && wantedNames->count(name) == 0)
            continue;
        if (define)
            DefineFromElement(path, name, tag, *element);
        else if (IsDefined(name))
        {
            Variant value;
            ReadElementValue(*element, value);
            SetDValue(name, value);
        }
    }
    return true;
}

bool DistributedValue_c::SaveToFile(const String& path, int32_t tag)
{
    IOXMLFile document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "yes"));
    auto* root = new TiXmlElement("Root");
    document.LinkEndChild(root);
    std::vector<TargetRecord> records;
    ListValues(records, tag, true);
    for (const TargetRecord& record : records)
    {
        if (!record.m_Saved || record.m_Tag != tag)
            continue;
        if (record.m_Value.GetType() == Variant::T_ARCHIVE)
        {
            auto* element = new TiXmlElement("Archive");
            element->SetAttribute("name", record.m_Name.c_str());
            record.m_Value.GetMessage().ToXML(element);
            root->LinkEndChild(element);
        }
        else
        {
            auto* element = new TiXmlElement("Value");
            element->SetAttribute("name", record.m_Name.c_str());
            String text;
            record.m_Value.ToTextForm(text);
            element->SetAttribute("value", text.c_str());
            root->LinkEndChild(element);
        }
    }
    document.SaveFile(path.c_str());
    return true;
}
