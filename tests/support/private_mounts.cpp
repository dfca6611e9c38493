/*
 * Gives a test process its own mount namespace and makes, changes, fills and detaches tmpfs mounts
 * in it, turning errno into the message returned. enter() has to succeed first, because the other
 * functions act on whatever namespace the process is in.
 */
#include "support/private_mounts.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace private_mounts {

namespace {

// Reads errno, so it must be called before anything else can overwrite it.
QString why(const char* what) {
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(strerror(errno));
}

bool writeProc(const char* path, const QByteArray& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    // The text must go in with one write: the kernel accepts an id map only once, so a remainder
    // could not follow.
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

}  // namespace

QString enter() {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Without the right to mount, a user namespace can give it, inside only.
        const QByteArray uid = QByteArray::number(qint64(::getuid()));
        // The ids are read before unshare(), since in a new user namespace they show as the
        // overflow id until the maps are written.
        const QByteArray gid = QByteArray::number(qint64(::getgid()));
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return why("unshare");
        // Without privileges the kernel refuses gid_map until setgroups is denied. A failure here
        // is not checked, as it shows up in the gid_map write.
        writeProc("/proc/self/setgroups", "deny");
        // "1000 1000 1" maps the single id 1000 to itself.
        if (!writeProc("/proc/self/uid_map", uid + " " + uid + " 1\n") ||
            !writeProc("/proc/self/gid_map", gid + " " + gid + " 1\n"))
            return why("user namespace mapping");
    }
    // Mounts made here must not spread to the rest of the system.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return why("making mounts private");
    return {};
}

QString mountTmpfs(const QString& directory, qint64 bytes) {
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(directory).constData(), "tmpfs", 0,
                options.constData()) != 0)
        return why("mounting tmpfs");
    return {};
}

QString remount(const QString& directory, bool readOnly) {
    // Leaving out MS_RDONLY makes a read-only mount writable again.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    if (::mount("tmpfs", QFile::encodeName(directory).constData(), "tmpfs", flags, nullptr) != 0)
        return why("remounting");
    return {};
}

QString unmount(const QString& directory) {
    // MNT_DETACH takes the mount out of the tree at once, even while files on it are open.
    if (::umount2(QFile::encodeName(directory).constData(), MNT_DETACH) != 0)
        return why("unmounting");
    return {};
}

QString fill(const QString& directory, const QString& name) {
    const QByteArray path = QFile::encodeName(directory + u'/' + name);
    // O_APPEND lets a second call with the same name go on filling after space was freed.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return why("creating the filler");
    static const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    // The last partial block too: byte by byte up to the end.
    while (::write(fd, "x", 1) > 0) {
    }
    // Saved because close() may change errno. ENOSPC is the wanted end; any other error is put
    // back for why().
    const int error = errno;
    ::close(fd);
    if (error != ENOSPC) {
        errno = error;
        return why("filling");
    }
    return {};
}

}  // namespace private_mounts
