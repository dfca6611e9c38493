// A pasted curl command read into a request: any text gives a request or a reason, never a
// crash or a hang. And what the import gives, copied as a command and imported again,
// copies as the same command: the two directions agree on everything they carry.
#include "fuzz_check.h"
#include "interchange/curl_export.h"
#include "interchange/curl_import.h"
#include "services/http_service.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const CurlImport first = curl_import::parse(text);
    if (!first.request) {
        if (first.error.isEmpty()) fuzzFail(u"no request and no reason"_s);
        return 0;
    }
    // Only requests the program can put on the wire have one command form.
    if (!HttpService::buildRequest(*first.request).error.isEmpty()) return 0;
    const QString command = curl_export::command(*first.request, true);
    const CurlImport second = curl_import::parse(command);
    if (!second.request) fuzzFail(u"a copied command does not import: "_s + second.error);
    const QString again = curl_export::command(*second.request, true);
    if (again != command)
        fuzzFail(u"copy, import, copy changed the command:\n"_s + command + u"\n---\n"_s + again);
    return 0;
}
