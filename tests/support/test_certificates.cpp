/*
 * Makes P-256 keys and certificates by running the openssl command in a temporary folder. The
 * constructor sets up a small certificate authority there, which issued() signs with; selfSigned()
 * needs only a single command, and pkcs12() bundles a pair made earlier. File names passed to
 * openssl are mostly bare, and resolve because _run starts it in that folder. The `name` argument
 * is the file stem, so using one twice overwrites the earlier files. A command that fails ends the
 * test run through qFatal.
 */
#include "support/test_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as empty, with no error raised.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("TestCertificates: cannot write %s", qPrintable(path));
}

// -nodes leaves the key unencrypted, so openssl asks for no passphrase and _read can load the key
// without one.
const QStringList kEcKey = {u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:P-256"_s,
                            u"-nodes"_s};

}  // namespace

TestCertificates::TestCertificates() {
    if (!_dir.isValid()) qFatal("TestCertificates: no temporary folder");
    // The "." paths rely on _run's working directory. copy_extensions carries the subjectAltName
    // from the request into the certificate, and unique_subject = no allows the same name to be
    // issued again.
    write(_dir.filePath(u"ca.cnf"_s),
          "[ca]\ndefault_ca = local\n[local]\ndir = .\n"
          "database = index.txt\nnew_certs_dir = .\nserial = serial\n"
          "default_md = sha256\npolicy = any\ncopy_extensions = copy\n"
          "unique_subject = no\n[any]\ncommonName = supplied\n");
    // `openssl ca` expects both files to exist: an empty database and the next serial in
    // hexadecimal, so the first certificate gets 1000 and the next 1001.
    write(_dir.filePath(u"index.txt"_s), {});
    write(_dir.filePath(u"serial"_s), "1000\n");
    _run(QStringList{u"req"_s, u"-x509"_s} + kEcKey +
         QStringList{u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s, u"-days"_s, u"3650"_s,
                     u"-subj"_s, u"/CN=Brindlewick Test CA"_s});
}

QString TestCertificates::caPath() const {
    return _dir.filePath(u"ca.pem"_s);
}

void TestCertificates::_run(const QStringList& arguments) {
    QProcess openssl;
    openssl.setWorkingDirectory(_dir.path());
    // Merged so that the failure message below includes what openssl printed to stderr.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(u"openssl"_s, arguments);
    // Also false when openssl could not be started at all, not just after 30 seconds.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        qFatal("TestCertificates: openssl %s failed: %s", qPrintable(arguments.join(u' ')),
               openssl.readAll().constData());
    }
}

TestCertificates::Issued TestCertificates::_read(const QString& name) {
    Issued out;
    out.certPath = _dir.filePath(name + u".pem"_s);
    out.keyPath = _dir.filePath(name + u".key"_s);
    out.certPem = readAll(out.certPath);
    out.keyPem = readAll(out.keyPath);
    out.serverConfig = QSslConfiguration::defaultConfiguration();
    out.serverConfig.setLocalCertificate(QSslCertificate(out.certPem));
    // The algorithm has to agree with kEcKey, or the key does not parse.
    out.serverConfig.setPrivateKey(QSslKey(out.keyPem, QSsl::Ec));
    return out;
}

TestCertificates::Issued TestCertificates::selfSigned(const QString& name, const QString& san) {
    _run(QStringList{u"req"_s, u"-x509"_s} + kEcKey +
         QStringList{u"-keyout"_s, name + u".key"_s, u"-out"_s, name + u".pem"_s, u"-days"_s,
                     u"3650"_s, u"-subj"_s, u"/CN="_s + name, u"-addext"_s,
                     u"subjectAltName="_s + san});
    return _read(name);
}

TestCertificates::Issued TestCertificates::issued(const QString& name, const QString& san,
                                                  const QString& start, const QString& end) {
    // First a key and a signing request, then the authority's signature on it below.
    _run(QStringList{u"req"_s, u"-new"_s} + kEcKey +
         QStringList{u"-keyout"_s, name + u".key"_s, u"-out"_s, name + u".csr"_s, u"-subj"_s,
                     u"/CN="_s + name, u"-addext"_s, u"subjectAltName="_s + san});
    // -batch keeps openssl from asking for confirmation; -notext leaves just the PEM block in the
    // output.
    QStringList sign = {u"ca"_s,     u"-batch"_s,      u"-config"_s, u"ca.cnf"_s, u"-cert"_s,
                        u"ca.pem"_s, u"-keyfile"_s,    u"ca.key"_s,  u"-in"_s,    name + u".csr"_s,
                        u"-out"_s,   name + u".pem"_s, u"-notext"_s};
    // Taking both ends of the validity as YYYYMMDDHHMMSSZ allows certificates that have expired or
    // are not valid yet. An empty string picks the wide default.
    sign += {u"-startdate"_s, start.isEmpty() ? u"20250101000000Z"_s : start};
    sign += {u"-enddate"_s, end.isEmpty() ? u"20991231000000Z"_s : end};
    _run(sign);
    return _read(name);
}

QString TestCertificates::pkcs12(const Issued& cert, const QString& name, const QString& passphrase,
                                 bool legacy) {
    const QString file = name + u".p12"_s;
    QStringList arguments = {u"pkcs12"_s,   u"-export"_s,           u"-in"_s,  cert.certPath,
                             u"-inkey"_s,   cert.keyPath,           u"-out"_s, file,
                             u"-passout"_s, u"pass:"_s + passphrase};
    // Selects openssl's older encryption algorithms for the bundle.
    if (legacy) arguments += {u"-legacy"_s};
    _run(arguments);
    return _dir.filePath(file);
}
