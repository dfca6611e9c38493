// The Windows sealing code, run where it runs: built with MinGW-w64 and started under
// Wine by `make windows-check`. Plain C++ (the toolkit is not there for MinGW); exits
// non-zero on the first failure.
#include "services/dpapi_seal.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void expect(bool ok, const std::string& what) {
    std::printf("%s  %s\n", ok ? "PASS" : "FAIL", what.c_str());
    if (!ok) ++failures;
}

}  // namespace

int main() {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"empty", ""},
        {"plain", "hunter2"},
        {"UTF-8", "p\xC3\xA4ssw\xC3\xB6rd \xF0\x9F\x94\x91 \xE5\xAF\x86\xE7\xA0\x81"},
        {"quotes and line breaks", "a\"b\\c\r\nd"},
        {"NUL bytes inside", std::string("a\0b\0", 4)},
        {"5,000 characters", std::string(5000, 'x')},
    };
    for (const auto& [name, plain] : values) {
        const std::optional<std::string> sealed = dpapi_seal::seal(plain);
        expect(sealed.has_value() && !sealed->empty(), name + ": sealed");
        if (!sealed) continue;
        expect(plain.size() < 4 || sealed->find(plain) == std::string::npos,
               name + ": not in clear");
        expect(dpapi_seal::open(*sealed) == plain, name + ": opens to the same bytes");
        // A fresh salt each time: sealing twice gives two texts that both open.
        const std::optional<std::string> again = dpapi_seal::seal(plain);
        expect(again && *again != *sealed && dpapi_seal::open(*again) == plain,
               name + ": sealed anew differs and opens");
        // The blob ends with the signature over it; a bit flipped there is refused. (Not
        // every header byte is checked: Wine, for one, reads the description unchecked.)
        for (const std::size_t fromEnd : {std::size_t(1), std::size_t(24)}) {
            std::string spoilt = *sealed;
            char& at = spoilt[spoilt.size() - fromEnd];
            at = static_cast<char>(at ^ 0x01);
            expect(!dpapi_seal::open(spoilt).has_value(), name + ": a flipped bit " +
                                                              std::to_string(fromEnd) +
                                                              " bytes from the end is refused");
        }
        expect(!dpapi_seal::open(sealed->substr(0, sealed->size() - 1)).has_value(),
               name + ": a shortened text is refused");
    }
    expect(!dpapi_seal::open("").has_value(), "empty input is refused");
    expect(!dpapi_seal::open("not sealed at all").has_value(), "plain text is refused");
    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
