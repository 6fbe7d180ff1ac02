#include "Platform/Files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// Where a chain of symbolic links ends (the last link may point to a file not yet there).
// 0, or ELOOP for a chain that does not end.
int FollowLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st{};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0)
            return errno;
        link.resize(static_cast<std::size_t>(n));
        if (link.empty() || link.front() == '/') {
            target = link;
        } else {
            const std::size_t slash = target.rfind('/');
            target = slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
        }
    }
    return ELOOP;
}

struct SSplitPath {
    std::string folder;
    std::string name;
};

SSplitPath Split(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Names of the temporary files beside "<name>": ".<name>.<pid>.<6 letters>.tmp". The process
// id tells a file whose writer is gone from one still being written.
std::string TempPrefix(const std::string& name)
{
    // Room for the rest of the name within the 255 bytes a file name may have.
    return "." + name.substr(0, 200) + ".";
}

std::string TempName(const std::string& name)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    std::string result = TempPrefix(name) + std::to_string(::getpid()) + ".";
    for (int i = 0; i < 6; ++i)
        result += kLetters[pick(random)];
    return result + ".tmp";
}

// The process id of a temporary file name of `name`, or 0 when `entry` is none.
pid_t TempOwner(const std::string& entry, const std::string& name)
{
    const std::string prefix = TempPrefix(name);
    if (entry.size() < prefix.size() + 13 || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - 4, 4, ".tmp") != 0)
        return 0;
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - 4);
    const std::size_t dot = middle.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 9 || middle.size() - dot - 1 != 6)
        return 0;
    pid_t pid = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (middle[i] < '0' || middle[i] > '9')
            return 0;
        pid = pid * 10 + (middle[i] - '0');
    }
    return pid;
}

// Removes temporary files of `name` whose writing process is gone (a save killed between
// naming its file and moving it in).
void RemoveStaleTemps(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = TempOwner(entry->d_name, name);
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

int WriteAll(int fd, std::string_view bytes, off_t offset = -1)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            offset < 0 ? ::write(fd, bytes.data() + done, bytes.size() - done)
                       : ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                  offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Writes the content, then sets the permissions (and, where allowed, the owner) the file
// being replaced had, or those of an ordinary new file.
int FillTemp(int fd, std::string_view bytes, const struct stat* existing)
{
    int error = WriteAll(fd, bytes);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (error)
        return error;
    if (existing) {
        if (::fchown(fd, existing->st_uid, existing->st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
        ::fchmod(fd, existing->st_mode & 01777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    return 0;
}

// Rewrites the file itself, for a folder that takes no new file. The old content is put back
// when the new one cannot be written whole.
int WriteInPlace(const std::string& target, std::string_view bytes)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    std::string old;
    const bool haveOld = ReadWholeFile(target, old);
    int error = WriteAll(fd, bytes, 0);
    if (!error && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        error = errno;
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (error && haveOld && WriteAll(fd, old, 0) == 0)
        (void)!::ftruncate(fd, static_cast<off_t>(old.size()));
    if (::close(fd) != 0 && !error)
        error = errno;
    return error;
}

} // namespace

namespace {

// Writes the content into a new file in the folder and moves it over the target. With
// `unnamed` the file has no name until it is complete (nothing is left when the save is
// killed); ENOTSUP when the folder's file system cannot do that.
int ReplaceThroughTemp(const SSplitPath& where, const std::string& target, std::string_view bytes,
                       const struct stat* existing, bool unnamed)
{
    std::string temp;
    int fd = -1;
    if (unnamed) {
        fd = ::open(where.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL ? ENOTSUP : errno;
    } else {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temp = where.folder + "/" + TempName(where.name);
            fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                return errno;
        }
        if (fd < 0)
            return EEXIST;
    }

    int error = FillTemp(fd, bytes, existing);
    if (!error && unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp = where.folder + "/" + TempName(where.name);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
                break;
            temp.clear();
            if (errno != EEXIST) {
                // Without /proc the file cannot be given a name.
                error = errno == ENOENT ? ENOTSUP : errno;
                break;
            }
        }
        if (!error && temp.empty())
            error = EEXIST;
    }
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error && !temp.empty())
        ::unlink(temp.c_str());
    return error;
}

} // namespace

int AtomicWriteFile(const std::string& path, std::string_view bytes)
{
    std::string target;
    if (const int error = FollowLinks(path, target); error != 0)
        return error;
    const SSplitPath where = Split(target);
    struct stat existing{};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // Only a regular file is replaced: a named pipe, a device or a folder stays what it is.
    if (exists && !S_ISREG(existing.st_mode))
        return S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;

    RemoveStaleTemps(where.folder, where.name);

    int error = ReplaceThroughTemp(where, target, bytes, exists ? &existing : nullptr, true);
    if (error == ENOTSUP)
        error = ReplaceThroughTemp(where, target, bytes, exists ? &existing : nullptr, false);
    // A folder that takes no new file, with a file the user may write.
    if ((error == EACCES || error == EPERM) && exists && ::access(target.c_str(), W_OK) == 0)
        return WriteInPlace(target, bytes);
    return error;
}

bool TrustedCodeFolder(const std::string& folder, std::string& reason)
{
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0) {
        const int error = errno;
        reason = error == ENOENT || error == ENOTDIR
                     ? std::string()
                     : std::string("it cannot be examined: ") + std::strerror(error);
        return reason.empty();
    }
    if (!S_ISDIR(st.st_mode)) {
        reason.clear();
        return true;
    }
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        reason = "its owner (uid " + std::to_string(st.st_uid) + ") is neither root nor this user";
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = (st.st_mode & S_IWOTH) != 0 ? "others may write it" : "its group may write it";
        return false;
    }
    reason.clear();
    return true;
}

int ReplaceWithOwnFile(const std::string& path, std::string_view bytes)
{
    const SSplitPath where = Split(path);
    struct stat own{};
    own.st_uid = ::geteuid();
    own.st_gid = ::getegid();
    own.st_mode = S_IFREG | 0600;
    RemoveStaleTemps(where.folder, where.name);
    int error = ReplaceThroughTemp(where, path, bytes, &own, true);
    if (error == ENOTSUP)
        error = ReplaceThroughTemp(where, path, bytes, &own, false);
    return error;
}

namespace {

// ReadWholeFile, and with `ownOnly` the owner and mode check of ReadOwnFile.
bool ReadRegularFile(const std::string& path, std::string& bytes, std::size_t maxBytes, int* error,
                     bool ownOnly)
{
    bytes.clear();
    // Not blocking: a named pipe or a device would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    auto fail = [&](int e) {
        if (error)
            *error = e;
        return false;
    };
    if (fd < 0)
        return fail(errno);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return fail(e);
    }
    if (ownOnly && (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        ::close(fd);
        return fail(EPERM);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::close(fd);
            return fail(e);
        }
        if (n == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            bytes.clear();
            return fail(EFBIG);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (error)
        *error = 0;
    return true;
}

} // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t maxBytes, int* error)
{
    return ReadRegularFile(path, bytes, maxBytes, error, false);
}

bool ReadOwnFile(const std::string& path, std::string& bytes, std::size_t maxBytes, int* error)
{
    return ReadRegularFile(path, bytes, maxBytes, error, true);
}

} // namespace Platform
