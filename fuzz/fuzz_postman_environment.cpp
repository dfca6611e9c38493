// A Postman environment or globals file read into variables: any bytes give variables or
// a reason, never a crash or a hang; and what was read, written out and read again is the
// same (secrets included when asked).
#include "fuzz_check.h"
#include "interchange/environment/postman_environment.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const PostmanEnvironmentImport first = postman_environment::parse(bytes);
    if (!first.error.isEmpty()) return 0;
    const PostmanEnvironmentImport second = postman_environment::parse(
        postman_environment::write(first.name, first.variables, true, first.globals));
    if (!second.error.isEmpty())
        fuzzFail(u"a written environment does not read: "_s + second.error);
    if (second.name != first.name || second.globals != first.globals)
        fuzzFail(u"the name or the scope changed"_s);
    if (!(second.variables == first.variables)) fuzzFail(u"the variables changed"_s);
    return 0;
}
