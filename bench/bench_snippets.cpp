// Code generation for "Copy as Code": every language, one request (a POST with ten headers,
// a Basic login, parameters, a 4 KB JSON body with quotes and UTF-8), as the dialog does
// when the user walks down the list. The curl library is loaded once before timing: the
// program has it loaded long before anyone copies code.
//
// Usage: bench_snippets [repeats]    (default 500)
#include "interchange/snippets/snippets.h"

#include "bench_table.h"

#include <QElapsedTimer>

#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    RequestModel r;
    r.url = u"https://api.example.com/v1/orders/ü?expand=items"_s;
    r.method = u"POST"_s;
    for (int i = 0; i < 10; ++i)
        r.headers.set(u"X-Header-%1"_s.arg(i), u"value \"%1\" $x `y` é"_s.arg(i));
    r.params = {{u"page"_s, u"2"_s}, {u"q"_s, u"a b&c"_s}};
    QString body = u"{"_s;
    while (body.size() < 4096) body += u"\"key\": \"it's \\\"quoted\\\" ☕ $HOME\",\n"_s;
    r.body = body + u"\"end\": true}"_s;
    r.authType = u"Basic Auth"_s;
    r.authUsername = u"ann"_s;
    r.authPassword = u"hunter2"_s;

    qsizetype check = snippets::generate(snippets::Language::http, r, true).size();
    std::vector<double> allMs;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        for (const snippets::Language l : snippets::languages())
            check += snippets::generate(l, r, i % 2 == 0).size();
        allMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    if (check == 0) return 1;
    std::printf("%lld languages, body %lld characters\n", qlonglong(snippets::languages().size()),
                qlonglong(r.body->size()));
    bench::printHeader();
    bench::printMedians("snippets: every language for one request", allMs, {}, "ms", 5.0);
    return 0;
}
