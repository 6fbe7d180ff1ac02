#include "Platform/AutomationRemote.h"

#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

bool ReadPeerCredentials(int fd, PeerCredentials& peer)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return false;
    peer.pid = cred.pid;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    return true;
}

bool PeerAllowed(const PeerCredentials& peer, uid_t self)
{
    return peer.uid == self;
}

HRESULT AutomationRuntimeDir(std::string& dir)
{
    const uid_t uid = ::geteuid();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        dir = std::string(runtime) + "/plotara";
    else
        dir = "/tmp/plotara-" + std::to_string(uid);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return E_ACCESSDENIED;
    // Only a real folder of ours that nobody else may enter (not a link someone planted).
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
        (st.st_mode & 077) != 0)
        return E_ACCESSDENIED;
    return S_OK;
}

HRESULT ClassSocketPath(const Guid& clsid, std::string& path)
{
    std::string dir;
    const HRESULT hr = AutomationRuntimeDir(dir);
    if (Failed(hr))
        return hr;
    const std::string id = clsid.toString();
    path = dir + "/class-" + id.substr(1, id.size() - 2);
    return S_OK;
}

} // namespace Platform
