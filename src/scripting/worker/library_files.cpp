/*
 * Finds library files on disk much as Node's require does, but accepts them only below two package
 * folders. resolve() turns a name into candidate paths, load() tries each as a file and then as a
 * directory, and inside() settles it by giving the real path of an existing file under a root, or
 * nothing. read() puts its argument through the same check before opening it.
 */
#include "scripting/worker/library_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace library_files {

namespace {

const QStringList& roots() {
    static const QStringList r{QStringLiteral("/usr/share/nodejs"),
                               QStringLiteral("/usr/share/javascript")};
    return r;
}

// The real path of `path` when it is a file inside one of the roots; empty otherwise.
QString inside(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    // Links and .. steps are resolved before the comparison, so a link that leads out of the roots
    // is refused. The added slash keeps a sibling such as /usr/share/nodejs-x from matching.
    const QString real = info.canonicalFilePath();
    for (const QString& root : roots()) {
        if (real.startsWith(root + u'/')) return real;
    }
    return {};
}

QString asFile(const QString& base) {
    for (const QString& candidate :
         QStringList{base, base + QStringLiteral(".js"), base + QStringLiteral(".json")}) {
        const QString f = inside(candidate);
        if (!f.isEmpty()) return f;
    }
    return {};
}

// With main set to lib, this tries lib, lib.js, lib.json and lib/index.js, then the package's own
// index.js. A missing or unreadable package.json goes straight to that last step.
QString asDirectory(const QString& dir) {
    QFile pkg(dir + QStringLiteral("/package.json"));
    if (pkg.open(QIODevice::ReadOnly)) {
        const QString main = QJsonDocument::fromJson(pkg.readAll())
                                 .object()
                                 .value(QStringLiteral("main"))
                                 .toString();
        if (!main.isEmpty()) {
            const QString f = asFile(QDir::cleanPath(dir + u'/' + main));
            if (!f.isEmpty()) return f;
            const QString index =
                inside(QDir::cleanPath(dir + u'/' + main) + QStringLiteral("/index.js"));
            if (!index.isEmpty()) return index;
        }
    }
    return inside(dir + QStringLiteral("/index.js"));
}

QString load(const QString& base) {
    const QString f = asFile(base);
    return f.isEmpty() ? asDirectory(base) : f;
}

}  // namespace

QString resolve(const QString& dir, const QString& name) {
    if (name.isEmpty()) return {};
    if (name.startsWith(u'/')) return {};
    if (name.startsWith(QStringLiteral("./")) || name.startsWith(QStringLiteral("../"))) {
        // At the top level there is no folder for a relative name to start from.
        if (dir.isEmpty()) return {};
        return load(QDir::cleanPath(dir + u'/' + name));
    }
    // A bare name: the packages' own node_modules folders outward, then the shared one.
    if (name.contains(QStringLiteral(".."))) return {};
    // From /usr/share/nodejs/a/lib this looks in a/lib/node_modules, then a/node_modules, and on
    // up to /usr; a folder outside the roots yields nothing, because inside() refuses it.
    for (QString d = dir; !d.isEmpty() && d != QStringLiteral("/"); d = QFileInfo(d).path()) {
        if (d.endsWith(QStringLiteral("/node_modules"))) continue;
        const QString f = load(d + QStringLiteral("/node_modules/") + name);
        if (!f.isEmpty()) return f;
    }
    return load(QStringLiteral("/usr/share/nodejs/") + name);
}

QString read(const QString& file) {
    const QString real = inside(file);
    if (real.isEmpty()) return {};
    QFile f(real);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

QString libraryFile(const QString& name) {
    if (name == QStringLiteral("lodash")) {
        for (const QString& f :
             QStringList{QStringLiteral("/usr/share/javascript/lodash/lodash.min.js"),
                         QStringLiteral("/usr/share/nodejs/lodash/lodash.js")}) {
            if (!inside(f).isEmpty()) return inside(f);
        }
        return {};
    }
    if (name == QStringLiteral("moment")) {
        return inside(QStringLiteral("/usr/share/javascript/moment/moment.min.js"));
    }
    if (name == QStringLiteral("uuid")) {
        return inside(QStringLiteral("/usr/share/nodejs/uuid/dist/umd/uuid.min.js"));
    }
    // The empty dir skips the walk through node_modules folders, leaving only the shared folder.
    if (name == QStringLiteral("ajv")) return resolve({}, name);
    return {};
}

QString cryptoJsDir() {
    const QString dir = QStringLiteral("/usr/share/javascript/cryptojs/components");
    return inside(dir + QStringLiteral("/core.js")).isEmpty() ? QString() : dir;
}

}  // namespace library_files
