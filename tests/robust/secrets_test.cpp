// Runs the scripted secrets session (secrets_session.cpp) in a private home directory,
// then searches the raw bytes of every file the program left there (preferences, key
// file, caches, kept-aside copies) and everything it printed for the clear passwords,
// in every form they could take on the way: UTF-8, UTF-16, JSON-escaped,
// percent-encoded, base64, and as the Basic authorization value.
//
//   secrets_test --session <path to secrets_session>
//
// Prints its figures; exits 1 on any finding.
#include "providers/environment_provider.h"
#include "providers/request_provider.h"
#include "secrets_fixture.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// One byte sequence to search for. A hit is reported by `what` alone, so its fault line names the
// secret and the encoding without repeating the secret.
struct Form {
    QString what;  // e.g. "Nordic API password, JSON-escaped"
    QByteArray bytes;
};

// `dump()` writes a quoted JSON string, and cutting off the quotes lets the result match inside a
// longer string too. For a"b the dump has six bytes, "a\"b", and the result has four, a\"b.
QByteArray jsonEscaped(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string dumped =
        nlohmann::json(std::string(utf8.constData(), std::size_t(utf8.size()))).dump();
    return QByteArray(dumped.data() + 1, qsizetype(dumped.size()) - 2);  // without quotes
}

// Two bytes per UTF-16 code unit, low byte first and no byte order mark, so `A` becomes 41 00.
QByteArray utf16(const QString& text) {
    QByteArray out;
    for (const QChar c : text) out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out;
}

// Forms can coincide: a password of ASCII letters and digits reads the same in UTF-8, JSON-escaped
// and percent-encoded, so one leak may be reported under several labels.
QList<Form> formsOf(const QString& label, const QString& password, const QString& username) {
    QList<Form> forms = {
        {label + u" password, UTF-8"_s, password.toUtf8()},
        {label + u" password, UTF-16"_s, utf16(password)},
        {label + u" password, JSON-escaped"_s, jsonEscaped(password)},
        {label + u" password, percent-encoded"_s, password.toUtf8().toPercentEncoding()},
        {label + u" password, base64"_s, password.toUtf8().toBase64()},
    };
    // The pair needs its own form because base64 works on groups of three bytes, so the encoded
    // password need not appear inside the encoded pair: user:pass gives dXNlcjpwYXNz, while pass
    // alone gives cGFzcw==. Secrets without a user name skip this form.
    if (!username.isEmpty())
        forms.append(
            {label + u" Basic authorization"_s, (username + u':' + password).toUtf8().toBase64()});
    return forms;
}

// Each form of each password, searched for anywhere in `bytes`.
QStringList findings(const QByteArray& bytes, const QList<Form>& forms) {
    QStringList out;
    // Each form must be non-empty, since `contains` finds an empty array in any buffer. A form is
    // listed once, however often it occurs.
    for (const Form& f : forms)
        if (bytes.contains(f.bytes)) out.append(f.what);
    return out;
}

// Counts for the closing report. Only `faults` decides the result; the checks append to it and go
// on, so one run can show several problems.
struct Figures {
    int phases = 0;
    int filesScanned = 0;
    qint64 bytesScanned = 0;
    int outputLines = 0;
    int messagesShown = 0;
    qsizetype formsSearched = 0;
    QStringList faults;
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || args.at(1) != u"--session") {
        std::fputs("usage: secrets_test --session <path to secrets_session>\n", stderr);
        return 2;
    }
    const QString sessionPath = args.at(2);
    Figures f;

    // Removed with its content when `main` returns, so the scan has to happen while `root` is
    // alive.
    QTemporaryDir root;
    const QString home = root.filePath(u"home"_s);
    const QString config = home + u"/.config"_s;
    const QString data = home + u"/.local/share"_s;
    for (const QString& d :
         QStringList{home, config, data, home + u"/.cache"_s, root.filePath(u"run"_s)})
        QDir().mkpath(d);
    QFile::setPermissions(root.filePath(u"run"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString prefsDir = config + u"/brindlewick-api-editor"_s;
    const QString keyDir = data + u"/brindlewick-api-editor"_s;

    QList<Form> fileForms;
    for (const Credentials& c : sessionCredentials())
        fileForms += formsOf(c.name, c.password, c.username);
    fileForms += formsOf(u"environment token"_s, environmentToken(), {});
    fileForms +=
        formsOf(urlCredentials().name, urlCredentials().password, urlCredentials().username);
    fileForms += formsOf(u"cookie jar"_s, cookieSecret(), {});
    fileForms += formsOf(u"proxy settings"_s, proxySecret(), {});
    fileForms += formsOf(u"request's own proxy"_s, requestProxySecret(), {});
    fileForms += formsOf(u"client certificate"_s, clientCertificateSecret(), {});
    fileForms += formsOf(u"OAuth client secret"_s, oauthClientSecret(), {});
    fileForms += formsOf(u"OAuth access token"_s, oauthAccessToken(), {});
    fileForms.append(
        {u"environment token, Bearer header"_s, (u"Bearer "_s + environmentToken()).toUtf8()});
    // Two lists, because the damaged file holds its password by design: files are searched without
    // that password, printed output with it.
    QList<Form> messageForms = fileForms;
    messageForms += formsOf(u"damaged file"_s, damagedFilePassword(), {});
    f.formsSearched = messageForms.size();

    // The search must be able to see each form: a control buffer holds them all.
    {
        QByteArray control;
        for (const Form& form : std::as_const(messageForms)) control += "<" + form.bytes + ">";
        if (findings(control, messageForms).size() != messageForms.size())
            f.faults.append(u"the search misses a form it should find"_s);
    }

    QByteArray printed;
    // Runs one phase in a new process. The home directory stays the same, so what one phase saved
    // reaches the next only through files. A failed phase becomes a fault, and its output still
    // joins `printed` for the search.
    auto runPhase = [&](const QString& phase) {
        QProcess session;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_CONFIG_HOME"_s, config);
        env.insert(u"XDG_DATA_HOME"_s, data);
        env.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
        env.insert(u"XDG_STATE_HOME"_s, home + u"/.local/state"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, root.filePath(u"run"_s));
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // Every logging category on: whatever the program could print, it prints here.
        env.insert(u"QT_LOGGING_RULES"_s, u"*.debug=true;qt.*.debug=false"_s);
        session.setProcessEnvironment(env);
        session.start(sessionPath, {phase});
        // A program that does not start within 10 seconds or end within 180 counts as failed; the
        // `QProcess` destructor then kills one that still runs.
        const bool ended = session.waitForStarted(10000) && session.waitForFinished(180000);
        const QByteArray out = session.readAllStandardOutput();
        const QByteArray err = session.readAllStandardError();
        printed += out + err;
        f.outputLines += int(out.count('\n') + err.count('\n'));
        // Counts only lines that begin with the marker. The first line has no newline ahead of it
        // and is tested apart: the lines "shown: a", "x shown: b" and "shown: c" give 1 from the
        // count and 1 from the start, so 2.
        f.messagesShown += int(out.count("\nshown: ") + (out.startsWith("shown: ") ? 1 : 0));
        ++f.phases;
        if (!ended || session.exitStatus() != QProcess::NormalExit || session.exitCode() != 0)
            f.faults.append(u"phase "_s + phase + u" failed (exit "_s +
                            QString::number(session.exitCode()) + u"): "_s +
                            QString::fromUtf8(err.right(2000)));
        std::printf("--- phase %s\n%s", qPrintable(phase), out.constData());
    };

    // The order matters: `again` starts on the files that `work` left, and the checks after it
    // read the store as both left it.
    runPhase(u"work"_s);
    runPhase(u"again"_s);

    // The session really saved and sent what it was meant to: the passwords are in the
    // store, sealed, and come back when read.
    {
        // Without this check a session that saved nothing would pass the search as well. The
        // objects are built in the test's own process, so what they return has to come from disk.
        PasswordProtector sealer(keyDir);
        PreferencesStore store(prefsDir);
        RequestProvider provider(store, sealer);
        for (const Credentials& c : sessionCredentials()) {
            bool saved = false;
            for (const SidebarItem& item : provider.savedItems())
                saved |= item.name == c.name && item.request &&
                         item.request->authPassword == c.password &&
                         item.request->authUsername == c.username;
            int sent = 0;
            // Entries are matched by password alone, so the session's credentials need distinct
            // passwords for the count to hold.
            for (const HistoryItem& h : provider.history())
                sent += h.request.authPassword == c.password;
            if (!saved) f.faults.append(c.name + u": not found saved with its credentials"_s);
            if (sent != 2)
                f.faults.append(c.name + u": sent "_s + QString::number(sent) +
                                u" times by the history, expected 2"_s);
        }
    }

    // The secret variable was stored (sealed) and comes back; the saved request and the
    // history keep `{{token}}`, not the value.
    {
        PasswordProtector sealer(keyDir);
        PreferencesStore store(prefsDir);
        RequestProvider provider(store, sealer);
        const VariableScope::Entry* token = provider.environments().scope().find(u"token"_s);
        if (!token || token->value != environmentToken() || !token->secret)
            f.faults.append(u"the secret variable did not come back from the store"_s);
        int sent = 0;
        for (const HistoryItem& h : provider.history())
            sent += h.request.authToken == u"{{token}}"_s;
        if (sent != 2)
            f.faults.append(u"the environment request is in the history "_s +
                            QString::number(sent) + u" times as a template, expected 2"_s);
    }

    // Damaged stored data whose text holds a password: the warning must not quote it.
    {
        // `WriteOnly` truncates, so this replaces the real history, and the checks that read it
        // have to come before. Leaving the block closes the file, which flushes it before the next
        // phase starts.
        QFile damaged(prefsDir + u"/request_history.json"_s);
        if (!damaged.open(QIODevice::WriteOnly)) f.faults.append(u"cannot damage the history"_s);
        // Escaping the password keeps the text valid JSON; what is odd is the number 5 as a header
        // value. It sits in the same object as the password, so a message quoting that object
        // would show both.
        damaged.write(
            "[{\"id\":\"1\",\"request\":{\"url\":\"https://x.test/\",\"authPassword\":\"" +
            jsonEscaped(damagedFilePassword()) +
            "\",\"headers\":{\"X-Api-Key\":5}},\"timestamp\":\"2024-01-01T00:00:00.000\"}]");
    }
    runPhase(u"damaged"_s);
    if (!printed.contains("shown: "))
        f.faults.append(u"no warning shown for the damaged history"_s);

    for (const QString& hit : findings(printed, messageForms))
        f.faults.append(u"printed or shown: "_s + hit);

    // `Hidden` is needed because the preferences, data and cache lie under directories whose names
    // start with a dot, which the iterator would otherwise pass over.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be read is a fault, since the search can say nothing about its
        // content.
        if (!file.open(QIODevice::ReadOnly)) {
            f.faults.append(u"cannot read "_s + path);
            continue;
        }
        const QByteArray bytes = file.readAll();
        ++f.filesScanned;
        f.bytesScanned += bytes.size();
        // The kept-aside copy of the damaged file holds that file's own text, as it should.
        for (const QString& hit : findings(bytes, fileForms))
            f.faults.append(QDir(root.path()).relativeFilePath(path) + u": "_s + hit);
    }

    std::printf(
        "secrets\n"
        "  session phases run:           %d (work, again after a restart, damaged data)\n"
        "  passwords: %lld, forms searched for: %lld\n"
        "  files scanned:                %d (%lld bytes)\n"
        "  lines printed by the program: %d, messages shown: %d\n"
        "  findings:                     %lld\n",
        f.phases, qint64(sessionCredentials().size() + 1), qint64(f.formsSearched), f.filesScanned,
        f.bytesScanned, f.outputLines, f.messagesShown, qint64(f.faults.size()));
    for (const QString& fault : std::as_const(f.faults))
        std::printf("  FAULT %s\n", fault.toUtf8().constData());
    std::printf("  result: %s\n", f.faults.isEmpty() ? "PASS" : "FAIL");
    return f.faults.isEmpty() ? 0 : 1;
}
