#pragma once

// The credentials of the scripted secrets session, shared by the session and its checks.
// Chosen to need every kind of encoding: plain ASCII, non-ASCII (two, three and four
// UTF-8 bytes), and characters that JSON escapes.
#include <QList>
#include <QString>

struct Credentials {
    QString name;  // the saved request's name
    QString username;
    QString password;
};

inline QList<Credentials> sessionCredentials() {
    return {
        {QStringLiteral("Billing API"), QStringLiteral("ann"),
         QStringLiteral("hunter2-Correct-Horse-Battery")},
        {QStringLiteral("Nordic API"), QStringLiteral("bjørn"),
         QStringLiteral("pässwörd✓秘密-λ-🔑")},
        {QStringLiteral("Quoting API"), QStringLiteral("c@rol"),
         QStringLiteral("qu\"ote\\back$lash/slash")},
    };
}

// A secret variable of the "production" environment, sent as a Bearer token through
// `{{token}}` by the saved request "Env API".
inline QString environmentToken() {
    return QStringLiteral("env-T0ken-✓-秘密-\"42");
}
inline QString environmentRequestName() {
    return QStringLiteral("Env API");
}

// Typed into the URL itself ("http://user:password@host/"), with no auth chosen: the
// send moves them into the Basic credentials. The user name needs percent-encoding there.
inline Credentials urlCredentials() {
    return {QStringLiteral("URL API"), QStringLiteral("url@user"),
            QStringLiteral("url-Pa55word-9")};
}

// Stored in a damaged history file by the harness, never typed: it may appear in the
// kept-aside copy of that file, but in no message.
inline QString damagedFilePassword() {
    return QStringLiteral("damaged-file-Pa55word-7");
}

// A cookie that outlives the session, set by the server's "/cookie-login" in the first
// phase: the jar keeps it, sealed, and sends it back after the restart.
inline QString cookieSecret() {
    return QStringLiteral("ck-S3ssion-Cookie-7f3a9");
}

// Settings → "Proxy…" with a password (stored sealed), and a saved request whose own proxy
// URL carries one.
inline QString proxySecret() {
    return QStringLiteral("px-Pr0xy-Pässword-41");
}
// The passphrase of a client certificate (Settings → "Certificates…").
inline QString clientCertificateSecret() {
    return QStringLiteral("cc-P12-Passphrase-Ünï-63");
}
// The client secret and access token of a saved request's OAuth 2.0.
inline QString oauthClientSecret() {
    return QStringLiteral("oa-Cl1ent-Secret-Ωmega-5");
}
inline QString oauthAccessToken() {
    return QStringLiteral("oa-Access-T0ken-77d1");
}
inline QString requestProxySecret() {
    return QStringLiteral("rq-Own-Pr0xy-Secret-88");
}
