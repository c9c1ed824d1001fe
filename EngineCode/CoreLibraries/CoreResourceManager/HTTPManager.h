#pragma once
// The resource manager's HTTP downloader (`HTTPManager_c`): fetches patch data from the patch
// server and its fallback.
//
// Narrow interface: the downloader is not there yet. GetInstance answers the installed manager or
// a null one whose every operation logs once per process, at first use, that it is not there yet
// and otherwise does nothing. Tests install a recording double with SetInstance.
//
// Thread: the start-up thread and the frame thread; SetInstance is for start-up and tests only.

#include <string>

class HTTPManager_c
{
public:
    virtual ~HTTPManager_c() = default;

    // The installed manager, or the null manager when none is installed; never null.
    static HTTPManager_c* GetInstance();
    // Installs `manager` (not owned; null restores the null manager).
    static void SetInstance(HTTPManager_c* manager);

    // Starts the download threads.
    virtual void Start();
    // The name the downloader gives itself towards the servers.
    virtual void SetClientName(const std::string& name);
    // Where patch data comes from; the fallback is asked when the first does not answer.
    virtual void SetPatchAddresses(const std::string& patchAddress, const std::string& fallbackAddress);
    // Stops the download threads; what is still queued is dropped.
    virtual void Stop();
};
