#pragma once
// The resource database's server source (`RDBServerSource`): the link to the resource server
// that a developer client loads unpatched data from.
//
// Narrow interface: the source is not there yet, so GetInstance answers null unless a source
// was installed (tests install a recording double with SetInstance).
//
// Thread: the start-up thread; SetInstance is for start-up and tests only.

#include <string>

class RDBServerSource
{
public:
    virtual ~RDBServerSource() = default;

    // The installed source, or null when the resource database has none.
    static RDBServerSource* GetInstance();
    // Installs `source` (not owned; null removes it).
    static void SetInstance(RDBServerSource* source);

    // How the client describes itself to the resource server.
    virtual void SetClientDescription(const std::string& description) = 0;
    // Logs every download when on.
    virtual void SetDownloadLog(bool enabled) = 0;
};
