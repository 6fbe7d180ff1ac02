/*
 * Finds the per-user folder where automation sockets live, names the socket of a class in it, and
 * tells which user is at the other end of a connection. The folder is created when needed and then
 * checked, whether it is new or was there before; each failed check leaves a readable message
 * through SetErrorInfo(). Class paths are built only after these checks pass.
 */
#include "Platform/AutomationRemote.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Platform/Paths.h"

namespace Platform {

namespace {

// Room left in a socket address for the longest name placed in the folder ("class-<CLSID>").
constexpr std::size_t kLongestName = 1 + 6 + 36;

HRESULT Refuse(const std::string& dir, const std::string& why)
{
    SetErrorInfo(ErrorInfo{Guid{}, "Automation",
                           "The automation folder " + dir + " cannot be used: " + why +
                               ". Remove it or set XDG_RUNTIME_DIR to a private folder."});
    return E_ACCESSDENIED;
}

} // namespace

bool ReadPeerCredentials(int fd, PeerCredentials& peer)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    // The kernel supplies these values for the connected socket, so they do not rest on anything
    // the peer sends. peer is left unchanged on failure.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return false;
    peer.pid = cred.pid;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    return true;
}

bool PeerAllowed(const PeerCredentials& peer, uid_t self)
{
    // Only the user id counts, with no exception for root: a peer with id 0 is turned away by a
    // server running as 1000.
    return peer.uid == self;
}

HRESULT AutomationRuntimeDir(std::string& dir)
{
    const uid_t uid = ::geteuid();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        dir = std::string(runtime) + "/plotara";
        // A folder that exists already is fine at this point; its type, owner and mode are checked
        // below.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return Refuse(dir, std::string("it cannot be created (") + std::strerror(errno) + ")");
    } else {
        std::string cache;
        if (!UserCacheFolder(cache)) {
            SetErrorInfo(ErrorInfo{Guid{}, "Automation",
                                   "There is no folder for automation sockets: neither XDG_RUNTIME_DIR "
                                   "nor a home folder is known."});
            return E_ACCESSDENIED;
        }
        dir = cache + "/plotara/run";
        // A failure shows up in the check that follows, which finds no folder.
        MakePrivateFolders(dir);
    }
    // Only a real folder of ours that nobody else may enter (not a link someone planted).
    struct stat st{};
    // lstat() does not follow a link, so a link to a proper folder is still refused as not being a
    // folder.
    if (::lstat(dir.c_str(), &st) != 0)
        return Refuse(dir, std::string("it cannot be created (") + std::strerror(errno) + ")");
    if (!S_ISDIR(st.st_mode))
        return Refuse(dir, "it is not a folder");
    if (st.st_uid != uid)
        return Refuse(dir, "it belongs to user id " + std::to_string(st.st_uid) + ", not to this user (" +
                               std::to_string(uid) + ")");
    // No bit for group or others may be set: mode 0750 leaves 050 and is refused, 0700 leaves 0
    // and passes.
    if ((st.st_mode & 077) != 0)
        return Refuse(dir, "other users may use it (mode " + [&] {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%03o", unsigned(st.st_mode & 0777));
            return std::string(mode);
        }() + ")");
    // Checked here so that later names are sure to fit with their closing null. With the 108 bytes
    // of Linux and 43 for the name, a folder of 64 characters passes (107) and one of 65 does not
    // (108).
    if (dir.size() + kLongestName >= sizeof(sockaddr_un{}.sun_path))
        return Refuse(dir, "its path is too long for a socket address");
    return S_OK;
}

HRESULT ClassSocketPath(const Guid& clsid, std::string& path)
{
    std::string dir;
    const HRESULT hr = AutomationRuntimeDir(dir);
    if (Failed(hr))
        return hr;
    const std::string id = clsid.toString();
    // Drops the first and last characters of the id's text, the braces around it.
    path = dir + "/class-" + id.substr(1, id.size() - 2);
    return S_OK;
}

} // namespace Platform
