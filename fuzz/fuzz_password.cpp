// The protected-password reader, and the writer it must agree with. The first byte
// picks the mode, the rest is the text:
//   0  any stored string             plain text must come back unchanged
//   1  "bwk-secret:v1:" + the text   a sealed value of any shape: no crash, no clear text
//   2  a password sealed and opened  comes back equal, never visible in the sealed form
//   3  a sealed password, one byte of the sealed bytes changed: refused
#include "fuzz_check.h"
#include "services/password_protector.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

struct KeyDirectory {
    QTemporaryDir dir;
    PasswordProtector sealer{dir.filePath(u"data"_s)};
};

const QString kSealedPrefix = u"bwk-secret:v1:"_s;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static KeyDirectory keys;
    if (size == 0) return 0;
    const int mode = data[0] % 4;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    switch (mode) {
        case 0: {
            const QString stored = QString::fromUtf8(rest);
            const std::optional<QString> read = keys.sealer.unprotect(stored);
            if (!PasswordProtector::isProtected(stored) && read != stored)
                fuzzFail(u"a plain stored password was not read as itself"_s);
            break;
        }
        case 1: {
            (void)keys.sealer.unprotect(kSealedPrefix + QString::fromLatin1(rest));
            break;
        }
        case 2: {
            const QString clear = QString::fromUtf8(rest);
            const QString sealed = keys.sealer.protect(clear);
            if (!PasswordProtector::isProtected(sealed)) fuzzFail(u"sealed value not marked"_s);
            if (keys.sealer.unprotect(sealed) != clear)
                fuzzFail(u"a sealed password did not open to itself"_s);
            // Twelve characters cannot turn up in the base64 of random bytes by chance.
            if (clear.size() >= 12 && sealed.mid(kSealedPrefix.size()).contains(clear))
                fuzzFail(u"the password is visible in its sealed form"_s);
            // Within one run a value is sealed once; another run seals it afresh.
            if (keys.sealer.protect(clear) != sealed)
                fuzzFail(u"an unchanged value was sealed again"_s);
            if (!clear.isEmpty() &&
                PasswordProtector(keys.dir.filePath(u"data"_s)).protect(clear) == sealed)
                fuzzFail(u"two runs sealed alike (nonce reused)"_s);
            break;
        }
        case 3: {
            if (rest.isEmpty()) break;
            const QString clear = QString::fromUtf8(rest.mid(1));
            const QString sealed = keys.sealer.protect(clear);
            if (!sealed.startsWith(kSealedPrefix)) fuzzFail(u"unexpected sealed form"_s);
            QByteArray bytes = QByteArray::fromBase64(sealed.mid(kSealedPrefix.size()).toLatin1());
            if (bytes.isEmpty()) fuzzFail(u"sealed form is not base64"_s);
            const qsizetype at = static_cast<unsigned char>(rest[0]) % bytes.size();
            bytes[at] = char(bytes[at] ^ 0x01);
            const QString tampered = kSealedPrefix + QString::fromLatin1(bytes.toBase64());
            if (keys.sealer.unprotect(tampered).has_value())
                fuzzFail(u"a tampered sealed password was accepted"_s);
            break;
        }
    }
    return 0;
}
