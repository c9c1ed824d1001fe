#include "EngineCode/CoreLibraries/CoreProjectConfiguration/Location.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/IO/IOXMLFile.h"
#include "EngineCode/CoreLibraries/Core/Utils/URLWrapper.h"
#include "EngineCode/CoreLibraries/CoreConfig/ConfigTree.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/ProjectMessages.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/UserRegistry.h"

#include <cctype>
#include <optional>

namespace projectconfig
{
namespace
{
constexpr int32_t k_Category = CodeName::ProjectConfig;

struct State
{
    std::vector<std::unique_ptr<Project>> projects;
    Project* currentProject = nullptr;
    Location* currentLocation = nullptr;
    std::string projectIdOverride;
    std::string locationIdOverride;
    std::string datasetIdOverride;
    uint32_t projectChanged = 0;
    uint32_t locationChanged = 0;
    uint32_t datasetChanged = 0;
};

State& GetState()
{
    static State* state = new State;
    return *state;
}

void RegisterMessages()
{
    State& state = GetState();
    state.projectChanged = RegisterMessage("ZRM_ProjectChanged");
    state.locationChanged = RegisterMessage("ZRM_LocationChanged");
    state.datasetChanged = RegisterMessage("ZRM_DatasetChanged");
}

std::string ProjectKey(const std::string& projectId)
{
    return std::string(k_RegistryKey) + "\\" + projectId;
}

std::string ReadRegistry(const std::string& key, const std::string& name)
{
    std::string value;
    userregistry::ReadValue(key, name, value, 1024);
    return value;
}

bool IsHttpAddress(const std::string& address)
{
    return address.compare(0, 5, "http:") == 0 || address.compare(0, 6, "https:") == 0;
}

std::string UserName()
{
    std::string name = UniversalConfig_t::GetStringAbsolute("Universe/Owner", std::string());
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

void ReadAttributes(const TiXmlElement& element, PropertyGroup& group)
{
    for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next())
        group.SetProperty(a->Name(), a->Value());
}

// Reads the projects of a parsed document and selects the ids; false when it holds none.
// Reads the projects of a document into the list (step 1 of applying it); false, with the list
// as it was, when the root is not "Projects" or no project was read.
bool ReadProjects(const TiXmlDocument& document)
{
    State& state = GetState();
    const TiXmlElement* root = document.RootElement();
    bool added = false;
    if (root != nullptr && std::string(root->Value()) == "Projects")
    {
        for (const TiXmlElement* p = root->FirstChildElement("Project"); p != nullptr;
             p = p->NextSiblingElement("Project"))
        {
            auto project = std::make_unique<Project>();
            ReadAttributes(*p, *project);
            for (const TiXmlElement* l = p->FirstChildElement("Location"); l != nullptr;
                 l = l->NextSiblingElement("Location"))
            {
                auto location = std::make_unique<Location>(project.get());
                ReadAttributes(*l, *location);
                for (const TiXmlElement* s = l->FirstChildElement(); s != nullptr; s = s->NextSiblingElement())
                {
                    auto section = std::make_unique<LocationSection>(s->Value());
                    ReadAttributes(*s, *section);
                    location->AddSection(std::move(section));
                }
                project->AddLocation(std::move(location));
            }
            state.projects.push_back(std::move(project));
            added = true;
        }
    }
    return added;
}

// The rest of applying a document whose projects were read: the messages and the selection.
bool SelectAfterRead(const std::string& projectId, const std::string& locationId)
{
    RegisterMessages();
    if (projectId.empty())
        return true;
    return SelectProject(projectId, locationId, false, 0);
}

bool Apply(const TiXmlDocument& document, const std::string& projectId, const std::string& locationId)
{
    return ReadProjects(document) && SelectAfterRead(projectId, locationId);
}

// Fetches the address; true with the applied document's selection result in `result` when the
// server answered 2xx with a document that applied, which is then cached. Anything else is a
// failed fetch: whatever the body added is taken back, and the cache stays as it was.
bool FetchAndApply(const std::string& address, const std::string& projectId, const std::string& locationId,
                   int32_t connectTimeoutSeconds, bool& result)
{
    URLWrapper url;
    if (connectTimeoutSeconds != -1)
        url.SetConnectTimeout(connectTimeoutSeconds);
    // A finished transfer is not yet a document: an error page must never replace the cache.
    if (!url.Perform(String(address.c_str())))
        return false;
    const int32_t status = url.GetResponseCode();
    if (status < 200 || status > 299)
        return false;
    const String body = url.GetDataAsString();
    IOXMLFile document;
    if (!XmlParse(document, body.c_str()))
        return false;
    std::vector<std::unique_ptr<Project>>& projects = GetState().projects;
    const size_t before = projects.size();
    if (!ReadProjects(document))
    {
        projects.resize(before);
        return false;
    }
    if (!GetCachePath().empty())
        document.SaveFile(GetCachePath().c_str());
    result = SelectAfterRead(projectId, locationId);
    return true;
}

bool LoadXmlFile(const std::string& path, IOXMLFile& document)
{
    return document.LoadFile(path.c_str()) && !document.Error();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Property groups

std::string PropertyGroup::GetProperty(const std::string& name) const
{
    const auto found = m_Properties.find(name);
    return found == m_Properties.end() ? std::string() : found->second;
}

int32_t PropertyGroup::GetPropertyInt(const std::string& name, int32_t defaultValue) const
{
    const auto found = m_Properties.find(name);
    return found == m_Properties.end() ? defaultValue : cfg::DecimalPrefixValue32(found->second);
}

int64_t PropertyGroup::GetPropertyInt64(const std::string& name, int64_t defaultValue) const
{
    const auto found = m_Properties.find(name);
    return found == m_Properties.end() ? defaultValue : cfg::DecimalPrefixValue(found->second);
}

float PropertyGroup::GetPropertyFloat(const std::string& name, float defaultValue) const
{
    const auto found = m_Properties.find(name);
    return found == m_Properties.end() ? defaultValue : static_cast<float>(cfg::LeadingDecimalNumber(found->second));
}

// ---------------------------------------------------------------------------------------------
// Locations

Location::Location(Project* parentProject) : PropertyGroup("Location"), m_ParentProject(parentProject)
{
    PAVO_ASSERT_FLAGS(m_ParentProject, e_AssertSilent);
}

const LocationSection* Location::FindSection(const std::string& key, std::string& property) const
{
    const size_t dot = key.find('.');
    if (dot == std::string::npos)
        return nullptr;
    const std::string section = key.substr(0, dot);
    for (const std::unique_ptr<LocationSection>& s : m_Sections)
    {
        if (s->GetName() == section)
        {
            property = key.substr(dot + 1);
            return s.get();
        }
    }
    return nullptr;
}

std::string Location::GetSectionString(const std::string& key) const
{
    std::string property;
    const LocationSection* section = FindSection(key, property);
    return section != nullptr ? section->GetProperty(property) : std::string();
}

int32_t Location::GetSectionInt(const std::string& key, int32_t defaultValue) const
{
    std::string property;
    const LocationSection* section = FindSection(key, property);
    return section != nullptr ? section->GetPropertyInt(property, defaultValue) : defaultValue;
}

int64_t Location::GetSectionInt64(const std::string& key, int64_t defaultValue) const
{
    std::string property;
    const LocationSection* section = FindSection(key, property);
    return section != nullptr ? section->GetPropertyInt64(property, defaultValue) : defaultValue;
}

float Location::GetSectionFloat(const std::string& key, float defaultValue) const
{
    std::string property;
    const LocationSection* section = FindSection(key, property);
    return section != nullptr ? section->GetPropertyFloat(property, defaultValue) : defaultValue;
}

const std::vector<Location*>& Location::GetServerList()
{
    if (!m_ServerList.empty() || m_ParentProject == nullptr)
        return m_ServerList;
    const std::string list = GetSectionString("Configuration.serverlist");
    size_t start = 0;
    while (!list.empty() && start <= list.size())
    {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        if (Location* location = m_ParentProject->FindLocation(list.substr(start, comma - start), false))
            m_ServerList.push_back(location);
        start = comma + 1;
    }
    return m_ServerList;
}

Location* Location::GetRdbProxyLocation() const
{
    if (m_ParentProject == nullptr)
        return nullptr;
    return m_ParentProject->FindLocation(GetSectionString("Gdb.rdbproxy"), false);
}

std::string Location::GetRdbWebAddress() const
{
    return "http://" + GetSectionString("Rdb.host") + ":" + std::to_string(GetSectionInt("Rdb.webserverport", 0));
}

std::string Location::GetConnectString(const std::string& prefix) const
{
    return "(DESCRIPTION=(ADDRESS_LIST=(ADDRESS=(COMMUNITY=tcp.world)(PROTOCOL=TCP)(HOST=" +
           GetSectionString(prefix + ".host") + ")(PORT=" + GetSectionString(prefix + ".port") +
           ")))(CONNECT_DATA=(SID=" + GetSectionString(prefix + ".sid") + ")(SERVICE_NAME=" +
           GetSectionString(prefix + ".servicename") + ")(GLOBAL_NAME=" + GetSectionString(prefix + ".globalname") +
           ")))";
}

// ---------------------------------------------------------------------------------------------
// Projects

Location* Project::FindLocation(const std::string& id, bool fallBack) const
{
    for (const std::unique_ptr<Location>& location : m_Locations)
    {
        if (location->GetId() == id)
            return location.get();
    }
    if (!fallBack)
        return nullptr;
    Location* fallback = nullptr;
    for (const std::unique_ptr<Location>& location : m_Locations)
    {
        if (location->IsDefault())
            fallback = location.get();
    }
    return fallback;
}

int32_t Project::GetCurrentDatasetId() const
{
    const State& state = GetState();
    if (!state.datasetIdOverride.empty())
        return cfg::DecimalPrefixValue32(state.datasetIdOverride);
    std::string value;
    if (userregistry::ReadValue(ProjectKey(GetId()), "CurrentDatasetId", value, 64))
        return cfg::DecimalPrefixValue32(value);
    return GetPropertyInt("defaultdsn", 0);
}

bool Project::SetCurrentDatasetId(uint32_t datasetId) const
{
    return userregistry::WriteValue(ProjectKey(GetId()), "CurrentDatasetId", std::to_string(datasetId));
}

// ---------------------------------------------------------------------------------------------
// Process-wide

std::string UrlEncode(const std::string& text)
{
    static const char k_Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 || c == '-' || c == '.' || c == '_' || c == '~')
            out += c;
        else
        {
            out += '%';
            out += k_Hex[u >> 4];
            out += k_Hex[u & 0xF];
        }
    }
    return out;
}

const std::string& GetCachePath()
{
    static const std::string path = []
    {
        const std::string documents = IOFile::DocumentsDir();
        if (documents.empty())
            return std::string();
        return documents + (documents.back() == '/' ? "" : "/") + "ProjectConfiguration.xml";
    }();
    return path;
}

bool Initialize(const std::string& processName, const std::string& processVersion, int32_t connectTimeoutSeconds)
{
    RegisterMessages();
    const State& state = GetState();
    std::string address = ReadRegistry(k_RegistryKey, "ProjectsConfigurationFilePath");
    const std::string projectId =
        !state.projectIdOverride.empty() ? state.projectIdOverride : ReadRegistry(k_RegistryKey, "CurrentProjectId");
    const std::string locationId = !state.locationIdOverride.empty()
                                       ? state.locationIdOverride
                                       : ReadRegistry(ProjectKey(projectId), "CurrentLocationId");
    const std::string userName = UserName();
    if (IsHttpAddress(address))
    {
        address += "?formatversion=1";
        if (!userName.empty())
            address += "&username=" + UrlEncode(userName);
        if (!processName.empty())
            address += "&processname=" + UrlEncode(processName);
        if (!processVersion.empty())
            address += "&processversion=" + UrlEncode(processVersion);
    }
    return Load(address, projectId, locationId, connectTimeoutSeconds);
}

bool Load(const std::string& address, const std::string& projectId, const std::string& locationId,
          int32_t connectTimeoutSeconds)
{
    if (!IsHttpAddress(address))
    {
        IOXMLFile document;
        if (LoadXmlFile(address, document))
            return Apply(document, projectId, locationId);
        dbPrintf(dbCODEERROR, k_Category, "Unable to load '%s'.", address.c_str());
        return false;
    }

    bool fetched = false;
    if (FetchAndApply(address, projectId, locationId, connectTimeoutSeconds, fetched))
        return fetched;
    dbPrintf(dbCODEWARNING, k_Category, "Unable to load '%s'.", address.c_str());
    const std::string& cachePath = GetCachePath();
    if (!cachePath.empty())
    {
        dbPrintf(dbIMPORTANT, k_Category, "Fallback: Trying cache: '%s'.", cachePath.c_str());
        IOXMLFile document;
        if (LoadXmlFile(cachePath, document))
            return Apply(document, projectId, locationId);
        dbPrintf(dbCODEWARNING, k_Category, "Unable to load cache: '%s'.", cachePath.c_str());
    }
    else
        dbPrintf(dbCODEWARNING, k_Category, "No cache path; cannot try to load cached version.");

    const std::string name = cachePath.empty() ? std::string() : IOFile::GetFileName(cachePath.c_str());
    char resolved[260];
    if (!name.empty() && IOFile::ResolvePath(resolved, sizeof(resolved), name.c_str(), 0) && IOFile::Exists(resolved))
    {
        dbPrintf(dbIMPORTANT, k_Category, "Fallback: Trying '%s'.", resolved);
        IOXMLFile document;
        if (LoadXmlFile(resolved, document))
            return Apply(document, projectId, locationId);
        dbPrintf(dbCODEWARNING, k_Category, "Unable to load from '%s'.", resolved);
    }
    else
        dbPrintf(dbCODEWARNING, k_Category, "'%s' not found in path.", name.c_str());
    return false;
}

bool SelectProject(const std::string& projectId, const std::string& locationId, bool store, uint32_t messageParameter)
{
    State& state = GetState();
    Project* project = FindProject(projectId);
    Location* location = project != nullptr ? project->FindLocation(locationId, true) : nullptr;
    if (project == nullptr || location == nullptr)
    {
        dbPrintf(dbCODEERROR, k_Category, "Project could not be initialized ProjectID:%s LocationID:%s UserName:%s\n",
                 projectId.c_str(), locationId.c_str(), UserName().c_str());
        return false;
    }
    // Selecting the current pair again is not a failure; nothing changes.
    if (project == state.currentProject && location == state.currentLocation)
        return true;
    const bool projectChanged = project != state.currentProject;
    const bool locationChanged = location != state.currentLocation;
    if (store)
    {
        userregistry::WriteValue(k_RegistryKey, "CurrentProjectId", project->GetId());
        userregistry::WriteValue(ProjectKey(project->GetId()), "CurrentLocationId", location->GetId());
    }
    // The selection is made before the broadcast: receivers of a posted message would only see
    // it after the selection anyway, and here the signals run at once.
    state.currentProject = project;
    state.currentLocation = location;
    if (store)
    {
        if (projectChanged)
            BroadcastMessage(state.projectChanged, messageParameter, 0);
        if (locationChanged)
            BroadcastMessage(state.locationChanged, messageParameter, 0);
    }
    return true;
}

void Shutdown()
{
    State& state = GetState();
    state.currentProject = nullptr;
    state.currentLocation = nullptr;
    state.projects.clear();
}

Project* FindProject(const std::string& id)
{
    for (const std::unique_ptr<Project>& project : GetState().projects)
    {
        if (project->GetId() == id)
            return project.get();
    }
    return nullptr;
}

Location* FindLocation(const std::string& projectId, const std::string& locationId)
{
    Project* project = FindProject(projectId);
    return project != nullptr ? project->FindLocation(locationId, true) : nullptr;
}

Project* GetProject(size_t index)
{
    const State& state = GetState();
    return index < state.projects.size() ? state.projects[index].get() : nullptr;
}

size_t GetProjectCount()
{
    return GetState().projects.size();
}

Project* GetCurrentProject()
{
    return GetState().currentProject;
}

Location* GetCurrentLocation()
{
    return GetState().currentLocation;
}

int32_t GetCurrentProjectId()
{
    const Project* project = GetState().currentProject;
    return project != nullptr ? cfg::DecimalPrefixValue32(project->GetId()) : 0;
}

int32_t GetCurrentLocationId()
{
    const Location* location = GetState().currentLocation;
    return location != nullptr ? cfg::DecimalPrefixValue32(location->GetId()) : 0;
}

int32_t GetCurrentDatasetId()
{
    const Project* project = GetState().currentProject;
    return project != nullptr ? project->GetCurrentDatasetId() : 0;
}

bool SetCurrentDatasetId(uint32_t datasetId, uint32_t messageParameter)
{
    const State& state = GetState();
    if (state.currentProject == nullptr || !state.currentProject->SetCurrentDatasetId(datasetId))
        return false;
    BroadcastMessage(state.datasetChanged, messageParameter, 0);
    return true;
}

uint32_t GetProjectChangedMessage()
{
    return GetState().projectChanged;
}

uint32_t GetLocationChangedMessage()
{
    return GetState().locationChanged;
}

uint32_t GetDatasetChangedMessage()
{
    return GetState().datasetChanged;
}

void SetProjectIdOverride(const std::string& id)
{
    GetState().projectIdOverride = id;
}

void SetLocationIdOverride(const std::string& id)
{
    GetState().locationIdOverride = id;
}

void SetDatasetIdOverride(const std::string& id)
{
    GetState().datasetIdOverride = id;
}
} // namespace projectconfig
