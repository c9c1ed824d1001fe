#pragma once
// The project configuration of developer clients: projects, their locations (sites) and the
// locations' sections, read from a "ProjectConfiguration.xml" document that a project
// configuration server serves over HTTP (or that lies in a file), plus the developer's choice of
// project, location and dataset kept in the user registry (UserRegistry.h) and overridable on the
// command line. A fetched document is cached in the documents folder; when the server does not
// answer, the cache and then a copy on the engine search paths are used.
//
// Threads: start, selection and shutdown run on the main thread; the getters are read later on
// the frame thread. Nothing is locked. Objects are owned by the process-wide project list and
// live until Shutdown.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace projectconfig
{
// The registry key of the selection; a project's own values live under this key, "\" and its id.
constexpr const char* k_RegistryKey = "Software\\Orvell\\Corvane";

// An XML element's name and its attributes.
class PropertyGroup
{
public:
    explicit PropertyGroup(std::string name) : m_Name(std::move(name)) {}
    virtual ~PropertyGroup() = default;
    PropertyGroup(const PropertyGroup&) = delete;
    PropertyGroup& operator=(const PropertyGroup&) = delete;

    const std::string& GetName() const { return m_Name; }
    void SetProperty(const std::string& name, const std::string& value) { m_Properties[name] = value; }
    const std::map<std::string, std::string>& GetProperties() const { return m_Properties; }

    // The value, "" when absent.
    std::string GetProperty(const std::string& name) const;
    // The decimal prefix value; the default when absent.
    int32_t GetPropertyInt(const std::string& name, int32_t defaultValue) const;
    int64_t GetPropertyInt64(const std::string& name, int64_t defaultValue) const;
    // The leading decimal number (0 when there is none); the default when absent.
    float GetPropertyFloat(const std::string& name, float defaultValue) const;

private:
    std::string m_Name;
    std::map<std::string, std::string> m_Properties;
};

// One child element of a "Location" element.
class LocationSection : public PropertyGroup
{
public:
    using PropertyGroup::PropertyGroup;
};

class Project;

class Location : public PropertyGroup
{
public:
    // A location without a parent project is reported ("m_ParentProject"); its lookups in the
    // project then find nothing.
    explicit Location(Project* parentProject);

    Project* GetParentProject() const { return m_ParentProject; }
    std::string GetId() const { return GetProperty("id"); }
    // The "default" property is exactly "true".
    bool IsDefault() const { return GetProperty("default") == "true"; }

    void AddSection(std::unique_ptr<LocationSection> section) { m_Sections.push_back(std::move(section)); }
    const std::vector<std::unique_ptr<LocationSection>>& GetSections() const { return m_Sections; }

    // Keys "section.property": the first section of that name answers; the default otherwise.
    std::string GetSectionString(const std::string& key) const;
    int32_t GetSectionInt(const std::string& key, int32_t defaultValue) const;
    int64_t GetSectionInt64(const std::string& key, int64_t defaultValue) const;
    float GetSectionFloat(const std::string& key, float defaultValue) const;

    // The locations named by "Configuration.serverlist", found in the parent project; built on
    // first use (again while it comes out empty).
    const std::vector<Location*>& GetServerList();
    // The location named by "Gdb.rdbproxy" in the parent project, or null.
    Location* GetRdbProxyLocation() const;
    // "http://" host ":" web-server port of the "Rdb" section.
    std::string GetRdbWebAddress() const;
    // The connect descriptor of the database named by `prefix` (for example "Rdb").
    std::string GetConnectString(const std::string& prefix) const;

private:
    const LocationSection* FindSection(const std::string& key, std::string& property) const;

    Project* m_ParentProject;
    std::vector<std::unique_ptr<LocationSection>> m_Sections;
    std::vector<Location*> m_ServerList;
};

class Project : public PropertyGroup
{
public:
    Project() : PropertyGroup("Project") {}

    std::string GetId() const { return GetProperty("id"); }
    void AddLocation(std::unique_ptr<Location> location) { m_Locations.push_back(std::move(location)); }
    const std::vector<std::unique_ptr<Location>>& GetLocations() const { return m_Locations; }

    // The first location with that id; else, when falling back, the last default location.
    Location* FindLocation(const std::string& id, bool fallBack) const;
    // The dataset override, else the registry's "CurrentDatasetId" of this project, else
    // "defaultdsn" (0 when absent).
    int32_t GetCurrentDatasetId() const;
    // Stores the dataset in the registry; true when it was stored.
    bool SetCurrentDatasetId(uint32_t datasetId) const;

private:
    std::vector<std::unique_ptr<Location>> m_Locations;
};

// ---- process-wide ----

// Registers the messages, works out the address (with the query for HTTP addresses) and the
// selection from the registry and the overrides, and loads the document. The client passes
// "PavoClient", its version text and 2 seconds.
bool Initialize(const std::string& processName, const std::string& processVersion, int32_t connectTimeoutSeconds);
// Fetches ("http:" or "https:" addresses, with cache and search-path fallbacks) or reads the
// document, adds its projects and selects the ids (nothing when the project id is empty).
// A time-out of -1 sets none.
bool Load(const std::string& address, const std::string& projectId, const std::string& locationId,
          int32_t connectTimeoutSeconds);
// Selects the project and its location (falling back to the default location). With `store`,
// the registry is updated and the changes are broadcast with `messageParameter`. Selecting the
// current pair again succeeds without change.
bool SelectProject(const std::string& projectId, const std::string& locationId, bool store, uint32_t messageParameter);
// Clears the selection and deletes every project.
void Shutdown();

Project* FindProject(const std::string& id);
Location* FindLocation(const std::string& projectId, const std::string& locationId);
Project* GetProject(size_t index);
size_t GetProjectCount();
Project* GetCurrentProject();
Location* GetCurrentLocation();
// The "id" of the current project or location as a decimal prefix value; 0 without a selection.
int32_t GetCurrentProjectId();
int32_t GetCurrentLocationId();
int32_t GetCurrentDatasetId();
// Stores the dataset of the current project and broadcasts "ZRM_DatasetChanged".
bool SetCurrentDatasetId(uint32_t datasetId, uint32_t messageParameter);

uint32_t GetProjectChangedMessage();
uint32_t GetLocationChangedMessage();
uint32_t GetDatasetChangedMessage();

// The command-line options "projectid", "locationid" and "datasetid"; "" clears one.
void SetProjectIdOverride(const std::string& id);
void SetLocationIdOverride(const std::string& id);
void SetDatasetIdOverride(const std::string& id);

// The documents folder's "ProjectConfiguration.xml", computed once; "" without a documents folder.
const std::string& GetCachePath();
// Query values are URL-encoded: everything but letters, digits and "-._~" becomes "%XX".
std::string UrlEncode(const std::string& text);
} // namespace projectconfig
