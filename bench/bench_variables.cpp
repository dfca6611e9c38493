// Resolving `{{name}}` in a request at send time, with 1,000 variables across 10
// environments (100 each, plus 100 globals): a URL with three references, 20 parameters
// and 20 headers each with a reference, a 4 KB JSON body with 50 references, and a Bearer
// token. Two rows:
//
//   resolve          resolveRequest on a built scope: what every send pays
//   switch + resolve building the scope anew (an environment switch) and resolving
//
// Usage: bench_variables [repeats]    (default 2000)
#include "models/variable_resolver.h"

#include "bench_table.h"

#include <QElapsedTimer>

#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

EnvironmentSet makeSet() {
    EnvironmentSet set;
    for (int v = 0; v < 100; ++v)
        set.globals.append(Variable{.name = u"global%1"_s.arg(v), .value = u"g%1"_s.arg(v)});
    for (int e = 0; e < 10; ++e) {
        Environment env{.id = QString::number(e), .name = u"env %1"_s.arg(e), .variables = {}};
        for (int v = 0; v < 100; ++v)
            env.variables.append(Variable{.name = u"var%1"_s.arg(v),
                                          .value = u"value-%1-%2"_s.arg(e).arg(v),
                                          .secret = v % 10 == 0});
        set.environments.append(env);
    }
    set.activeEnvironmentId = u"7"_s;
    return set;
}

RequestModel makeRequest() {
    RequestModel r;
    r.url = u"https://{{var1}}.example.com/{{var2}}/items/{{global3}}"_s;
    r.method = u"POST"_s;
    for (int i = 0; i < 20; ++i) {
        r.params.set(u"p%1"_s.arg(i), u"{{var%1}}"_s.arg(i + 10));
        r.headers.set(u"X-H%1"_s.arg(i), u"pre-{{global%1}}"_s.arg(i));
    }
    QString body = u"{"_s;
    for (int i = 0; i < 50; ++i)
        body += u"\"field%1\": \"{{var%2}}\", \"pad%1\": \"%3\",\n"_s.arg(i).arg(i + 30).arg(
            QString(40, u'x'));
    body += u"\"end\": true}"_s;
    r.body = body;
    r.authType = u"Bearer Token"_s;
    r.authToken = u"{{var0}}"_s;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const EnvironmentSet set = makeSet();
    const RequestModel request = makeRequest();
    std::printf("body %lld characters, %d variables in %lld environments and the globals\n",
                qlonglong(request.body->size()), 1100, qlonglong(set.environments.size()));

    const VariableScope scope(set);
    std::vector<double> resolveMs, switchMs;
    qsizetype check = 0;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        const ResolvedRequest resolved = resolveRequest(request, scope);
        resolveMs.push_back(double(t.nsecsElapsed()) / 1e6);
        check += resolved.request.body->size() + resolved.unresolved.size();

        t.restart();
        const VariableScope fresh(set);
        const ResolvedRequest again = resolveRequest(request, fresh);
        switchMs.push_back(double(t.nsecsElapsed()) / 1e6);
        check += again.request.url.size();
    }
    if (check == 0) return 1;

    bench::printHeader();
    bench::printMedians("variables: resolve a request, 1,000 variables", resolveMs, {}, "ms", 1.0);
    bench::printMedians("variables: environment switch + resolve", switchMs, {}, "ms", 1.0);
    return 0;
}
