/*
 * Runs a plan as a chain of callbacks on the event loop: _next picks the item, _begin runs its
 * Before Request scripts, _send resolves and sends it, _afterResponse checks the answer, and
 * _finishExchange records it and returns to _next until _finishRun closes the run. A single Step
 * holds the exchange being built and is null between exchanges. What scripts change goes through
 * _apply into _result, _local and the collection set and unset, which later exchanges read. stop
 * raises _stopping and ends what is pending; the stages that follow check that flag.
 */
#include "runner/collection_run.h"

#include "scripting/assertion_check.h"

#include "models/environment_set.h"
#include "models/variable_resolver.h"
#include "models/variable_scope.h"
#include "scripting/folder_chain.h"
#include "scripting/script_context.h"
#include "scripting/script_http.h"
#include "scripting/script_runner.h"
#include "services/http_client.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

// The exchange at work: what its scripts saw and said so far.
struct CollectionRun::Step {
    RunExchange exchange;
    RunItem item;
    // Empty optional: go on to the next item. Present but holding a null or unknown name: end the
    // iteration.
    std::optional<QString> nextRequest;
    // Set only while the send is out, so stop() can tell a pending send from a pending script.
    std::shared_ptr<HttpClient> client;
};

namespace {

// The name-to-value form scripts get. Disabled and locked variables are left out, and of several
// enabled ones with the same name the last in the list wins.
QHash<QString, QString> values(const QList<Variable>& list) {
    QHash<QString, QString> out;
    for (const Variable& v : list) {
        if (v.enabled && !v.lockedValue) out.insert(v.name, v.value);
    }
    return out;
}

const QString kHidden = QStringLiteral("[hidden]");

// A failed send carries its message in the body; "Error: timed out" becomes "timed out".
QString errorText(const ResponseModel& response) {
    QString text = response.bodyText();
    if (text.startsWith(u"Error: ")) text.remove(0, 7);
    return text;
}

}  // namespace

CollectionRun::CollectionRun(RunPlan plan, RunOptions options, HttpService http, QObject* parent)
    : QObject(parent),
      _plan(std::move(plan)),
      _options(std::move(options)),
      _http(std::move(http)) {
    // Rounds up: 1500 ms gives (1500 + 999) / 1000 = 2 seconds, and 1 ms gives 1. With 0 the
    // timeout that came with the HTTP service stays.
    if (_options.requestTimeoutMs > 0) {
        // The HTTP layer counts in whole seconds: a limit is never cut short.
        _http.setTimeoutSeconds((_options.requestTimeoutMs + 999) / 1000);
    }
    _delay.setSingleShot(true);
    connect(&_delay, &QTimer::timeout, this, [this] { _begin(_iteration, _item); });
    _result.name = _plan.name;
    _result.environmentName = _options.environmentName;
    // These lists are the run's working state, not just its report: _apply replaces them after
    // each script that changes them, and _context and _send read them for the next step.
    _result.environment = _options.environment;
    _result.globals = _options.globals;
    _result.collectionVariables = _plan.collectionVariables;
}

// Goes through _scripts and not _runner(), which could create a worker during destruction.
// Completions that arrive once the run is gone find their QPointer null and return.
CollectionRun::~CollectionRun() {
    if (_step && _step->client) _step->client->close();
    if (_step && _scriptRun && _scripts) _scripts->cancel(_scriptRun);
}

// An explicit count wins over the data; without one there is an iteration per data row, and a
// single one when there are no rows.
int CollectionRun::iterationCount() const {
    if (_options.iterations > 0) return _options.iterations;
    return std::max<int>(1, int(_options.data.size()));
}

int CollectionRun::expectedCount() const {
    return iterationCount() * int(_plan.items.size());
}

// A runner given through setScriptRunner is returned as it is: the script time limit and the send
// handler below are set only on the run's own.
ScriptRunner& CollectionRun::_runner() {
    if (_scripts) return *_scripts;
    _ownScripts = std::make_unique<ScriptRunner>();
    _ownScripts->setTimeLimitMs(_options.scriptTimeoutMs);
    QPointer<CollectionRun> self(this);
    // Requests made by the scripts themselves use the run's HTTP settings, each with a client of
    // its own that the completion keeps alive. They are not recorded as exchanges.
    _ownScripts->setSendHandler([self](const ScriptRequest& r, ScriptRunner::Answer answer) {
        if (!self) return answer(ScriptHttpAnswer{.error = QStringLiteral("The run has ended")});
        auto client = std::make_shared<HttpClient>();
        self->_http.sendRequest(script_http::request(r), client,
                                [answer, client](const ResponseModel& response) {
                                    answer(script_http::answer(response));
                                });
    });
    _scripts = _ownScripts.get();
    return *_scripts;
}

void CollectionRun::start() {
    if (_running || _result.finished) return;
    _running = true;
    _clock.start();
    _result.startedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // Deferred to the event loop, so a caller can still connect to the signals after start()
    // returns and started never fires from inside it.
    QTimer::singleShot(0, this, [this] {
        Q_EMIT started();
        _next();
    });
}

void CollectionRun::stop() {
    if (!_running || _stopping) return;
    _stopping = true;
    // Between two exchanges only the timer is pending. It must be stopped, and the end is queued
    // so that finished is not emitted from inside stop().
    if (_delay.isActive()) {
        _delay.stop();
        QTimer::singleShot(0, this, &CollectionRun::_finishRun);
        return;
    }
    if (_step && _scriptRun) {
        // Its done() comes back cancelled, later, and ends the exchange.
        _runner().cancel(_scriptRun);
    } else if (_step && _step->client) {
        _step->client->close();
    } else if (!_step) {
        // Reached before the first exchange, or from a slot of exchangeFinished, when the step has
        // already been taken. With a step that has neither script nor client pending, nothing is
        // done here: _send or the script's completion sees _stopping.
        QTimer::singleShot(0, this, &CollectionRun::_finishRun);
    }
}

void CollectionRun::_next() {
    if (_stopping) return _finishRun();
    // With 2 items and 2 iterations, item 2 of iteration 0 becomes item 0 of iteration 1, and the
    // run ends when _iteration reaches 2. An empty plan ends at once, without exchanges.
    if (_item >= _plan.items.size()) {
        ++_iteration;
        _item = 0;
    }
    if (_iteration >= iterationCount() || _plan.items.isEmpty()) return _finishRun();
    // The pause comes before every exchange but the first. The timer calls _begin with the same
    // _iteration and _item, which nothing moves meanwhile.
    if (_options.delayMs > 0 && !_result.exchanges.isEmpty()) {
        _delay.start(_options.delayMs);
        return;
    }
    _begin(_iteration, _item);
}

void CollectionRun::_begin(int iteration, int index) {
    if (_stopping) return _finishRun();
    _step = std::make_unique<Step>();
    _step->item = _plan.items.at(index);
    RunExchange& ex = _step->exchange;
    ex.iteration = iteration;
    ex.itemIndex = index;
    ex.itemId = _step->item.id;
    ex.name = _step->item.name;
    ex.folderPath = _step->item.folderPath;
    ex.startedAtMs = _clock.elapsed();
    Q_EMIT exchangeStarted(iteration, index);
    RequestModel request = _step->item.request;
    // Changes this copy only; the plan keeps its own TLS setting.
    if (_options.insecure) request.options.verifyTls = false;
    if (_step->item.beforeScripts.isEmpty()) return _send(request);

    // The request as the script sees it, kept so that applyRequest has both this form and the one
    // the script hands back.
    const ScriptRequest shown = script_context::scriptRequest(request);
    ScriptJob job{ScriptEvent::beforeRequest, _step->item.beforeScripts,
                  _context(request, nullptr)};
    QPointer<CollectionRun> self(this);
    _scriptRun = _runner().run(job, [this, self, request, shown](const ScriptOutcome& o) {
        if (!self) return;
        _scriptRun = 0;
        // Applied before the outcome is looked at, so tests, console lines and variables of a
        // script that failed, was cancelled or skipped its request are kept too.
        _apply(o);
        RunExchange& ex = _step->exchange;
        if (o.cancelled || _stopping) {
            ex.outcome = RunExchange::Outcome::stopped;
            ex.error = QStringLiteral("Stopped");
            return _finishExchange();
        }
        if (o.failure) {
            ex.outcome = RunExchange::Outcome::scriptFailed;
            ex.error = *o.failure;
            return _finishExchange();
        }
        if (o.skipRequest) {
            ex.outcome = RunExchange::Outcome::skipped;
            ex.error = QStringLiteral("Request skipped by its Before Request script");
            return _finishExchange();
        }
        _send(o.request ? script_context::applyRequest(request, shown, *o.request) : request);
    });
}

// Needs a current _step. The variables are read afresh for each script, so an After Response
// script sees what the Before Request one set. `response` is null before the send and after a send
// that failed.
QJsonObject CollectionRun::_context(const RequestModel& request,
                                    const ResponseModel* response) const {
    script_context::Variables vars;
    vars.globals = values(_result.globals);
    vars.environment = values(_result.environment);
    vars.collection = _collectionFor(_step->item);
    vars.local = _local;
    vars.data = _row().values;
    script_context::Info info{.requestName = _step->item.name,
                              .requestId = _step->item.id,
                              .iteration = _step->exchange.iteration,
                              .iterationCount = iterationCount()};
    return script_context::make(request, response, vars, info);
}

QStringList CollectionRun::_secretValues() const {
    QStringList out;
    for (const QList<Variable>* list : {&_result.globals, &_result.environment}) {
        for (const Variable& v : *list) {
            // Disabled secrets are hidden as well. Empty ones must stay out, because replacing an
            // empty text would match everywhere.
            if (v.secret && !v.lockedValue && !v.value.isEmpty()) out.append(v.value);
        }
    }
    // The longest first, so a secret inside another is not half hidden.
    std::sort(out.begin(), out.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return out;
}

// Unset names are removed after the folders' values are merged, so an unset also hides a folder's
// variable. The set values go in last and win over all.
QHash<QString, QString> CollectionRun::_collectionFor(const RunItem& item) const {
    // The plan's, under the item's folders', under what the run's scripts set.
    QHash<QString, QString> out = _plan.collectionVariables;
    out.insert(item.collectionVariables);
    for (const QString& name : _collectionUnset) out.remove(name);
    out.insert(_collectionSet);
    return out;
}

// When there are more iterations than rows, the last row is repeated: with 3 rows, iterations 3
// and 4 (counted from 0) both use row 2.
IterationRow CollectionRun::_row() const {
    if (_options.data.isEmpty()) return {};
    return _options.data.at(std::min<qsizetype>(_iteration, _options.data.size() - 1));
}

void CollectionRun::_send(RequestModel toSend) {
    // Catches a stop() made while neither a script nor a client was pending, such as from a slot
    // of exchangeStarted.
    if (_stopping) {
        _step->exchange.outcome = RunExchange::Outcome::stopped;
        _step->exchange.error = QStringLiteral("Stopped");
        return _finishExchange();
    }
    // The run's current lists are wrapped as a set with one active environment, so that they
    // resolve through the same VariableScope as any other. The id only has to match
    // activeEnvironmentId.
    EnvironmentSet set;
    set.globals = _result.globals;
    set.environments = {
        Environment{QStringLiteral("run"), _options.environmentName, _result.environment}};
    set.activeEnvironmentId = QStringLiteral("run");
    // Data values sit above the environment and below the scripts' locals, as in Postman.
    QHash<QString, QString> above = _row().values;
    for (auto it = _local.cbegin(); it != _local.cend(); ++it) above.insert(it.key(), it.value());
    const ResolvedRequest resolved =
        resolveRequest(toSend, VariableScope(set).layered(_collectionFor(_step->item), above));

    // Built here for the record only; sendRequest below gets the resolved request itself, so
    // hiding values never alters what is sent.
    const OutgoingRequest out =
        HttpService::buildRequest(resolved.request, _http.exchangeDefaults(), _http.tlsSettings());
    // What was sent, as the reports and the runner view show it: credentials and the
    // values of secret variables are hidden, since reports end up in CI artifacts.
    const QStringList secrets = _secretValues();
    const auto hide = [&](QString text) {
        for (const QString& secret : secrets) text.replace(secret, kHidden);
        return text;
    };
    SentRequest& sent = _step->exchange.sent;
    // When the request could not be built, the record falls back to the resolved method and URL.
    sent.method = out.error.isEmpty() ? out.method : resolved.request.method;
    sent.url = hide(out.error.isEmpty() ? QString::fromUtf8(out.url) : resolved.request.url);
    for (const auto& [k, v] : out.headers) {
        const bool credential = out.credentialHeaders.contains(k.toLower());
        sent.headers.append(
            {QString::fromUtf8(k), credential ? kHidden : hide(QString::fromUtf8(v))});
    }
    // Without secrets the bytes are kept exactly; otherwise the body passes through UTF-8 text,
    // and bytes that are not valid UTF-8 come out replaced in the record.
    if (out.body)
        sent.body = secrets.isEmpty() ? *out.body : hide(QString::fromUtf8(*out.body)).toUtf8();
    for (const QString& name : resolved.unresolved) {
        _step->exchange.console.append(ScriptConsoleEntry{
            QStringLiteral("warn"), QStringLiteral("Variable not defined: {{%1}}").arg(name)});
    }

    _step->client = std::make_shared<HttpClient>();
    QPointer<CollectionRun> self(this);
    const std::shared_ptr<HttpClient> client = _step->client;
    _http.sendRequest(resolved.request, client,
                      [self, client, asSent = resolved.request](const ResponseModel& response) {
                          client->close();
                          // Ignores an answer whose run is gone or whose exchange is no longer the
                          // one at work.
                          if (!self || !self->_step || self->_step->client != client) return;
                          // From here stop() must reach the script, not a client that has already
                          // answered.
                          self->_step->client.reset();
                          // After the response, pm.request is the request as it was sent.
                          self->_afterResponse(asSent, response);
                      });
}

void CollectionRun::_afterResponse(const RequestModel& sent, const ResponseModel& response) {
    RunExchange& ex = _step->exchange;
    ex.response = response;
    ex.responseTimeMs = response.durationMs;
    ex.sizeBytes = response.sizeBytes;
    // Status 0 means that no response came. Unless the run is stopping, assertions and scripts
    // still follow, the scripts with a null response.
    if (response.statusCode == 0) {
        ex.outcome = _stopping ? RunExchange::Outcome::stopped : RunExchange::Outcome::failed;
        ex.error = _stopping ? QStringLiteral("Stopped") : errorText(response);
        // Tests still run on a failed send, as Postman does: they see no response and
        // fail, which is what a CI job must be told.
        if (_stopping) return _finishExchange();
    }
    // The request's Assertions table, before its After Response scripts, as in the window.
    if (!sent.assertions.isEmpty())
        ex.tests.append(assertion_check::evaluate(sent.assertions, response));
    if (_step->item.afterScripts.isEmpty()) return _finishExchange();
    ScriptJob job{ScriptEvent::afterResponse, _step->item.afterScripts,
                  _context(sent, response.statusCode == 0 ? nullptr : &response)};
    QPointer<CollectionRun> self(this);
    _scriptRun = _runner().run(job, [this, self](const ScriptOutcome& o) {
        if (!self) return;
        _scriptRun = 0;
        _apply(o);
        if (o.cancelled || _stopping) {
            _step->exchange.outcome = RunExchange::Outcome::stopped;
            _step->exchange.error = QStringLiteral("Stopped");
        } else if (o.failure) {
            // Unlike a failing Before Request script, this one leaves the outcome alone: the
            // response is already there, and the failure is added to the script errors.
            _step->exchange.scriptErrors.append(
                ScriptError{scriptEventTitle(ScriptEvent::afterResponse), 0, *o.failure});
        }
        _finishExchange();
    });
}

void CollectionRun::_apply(const ScriptOutcome& o) {
    RunExchange& ex = _step->exchange;
    ex.tests.append(o.tests);
    ex.console.append(o.console);
    ex.scriptErrors.append(o.errors);
    if (!o.globals.isEmpty()) _result.globals = folder_chain::applied(_result.globals, o.globals);
    if (!o.environment.isEmpty())
        _result.environment = folder_chain::applied(_result.environment, o.environment);
    // Keeps a name in either the set or the unset, not both. Unsets are handled second, so a name
    // that one outcome lists in both ends up unset.
    for (auto it = o.collectionVariables.set.cbegin(); it != o.collectionVariables.set.cend();
         ++it) {
        _collectionSet.insert(it.key(), it.value());
        _collectionUnset.remove(it.key());
    }
    for (const QString& name : o.collectionVariables.unset) {
        _collectionSet.remove(name);
        _collectionUnset.insert(name);
    }
    script_context::apply(_local, o.localVariables);
    // Overwritten only when the script chose one, so a choice made before the request holds unless
    // an After Response script makes another.
    if (o.nextRequest) _step->nextRequest = o.nextRequest;
}

void CollectionRun::_finishExchange() {
    // Taken out first, so that _step is null while the slots of exchangeFinished run and stop()
    // called there queues the end. The local step keeps nextRequest readable until the jump below.
    std::unique_ptr<Step> step = std::move(_step);
    RunExchange& ex = step->exchange;
    // A keptBodyLimit of 0 keeps bodies whole. Assertions and scripts have already seen the full
    // body by now.
    const bool cut = _options.keepBodies && _options.keptBodyLimit > 0 &&
                     ex.response.body.size() > _options.keptBodyLimit;
    if (!_options.keepBodies || cut) {
        if (cut) {
            // A copy of the head, so the whole answer's buffer is let go.
            ex.response.body = QByteArray(ex.response.body.constData(), _options.keptBodyLimit);
            ex.bodyCut = true;
        } else {
            ex.response.body.clear();
        }
        if (ex.response.details) {
            // The details are held by shared pointer, so raw is cleared in a copy and other
            // holders keep theirs.
            auto details = std::make_shared<ResponseDetails>(*ex.response.details);
            details->raw.clear();
            ex.response.details = std::move(details);
        }
    }
    // Must be read before the exchange is moved into the results.
    const bool failure = ex.hasFailure();
    _result.exchanges.append(std::move(ex));
    Q_EMIT exchangeFinished(int(_result.exchanges.size() - 1));

    if (_options.bail && failure && !_stopping) {
        _result.bailed = true;
        return _finishRun();
    }
    // Of several items with the same name the first in the plan is taken. Setting _item to the
    // item count makes _next move on to the next iteration.
    if (step->nextRequest) {
        const QString& name = *step->nextRequest;
        const auto found =
            std::find_if(_plan.items.cbegin(), _plan.items.cend(),
                         [&](const RunItem& item) { return !name.isEmpty() && item.name == name; });
        // null, or a name no request has, ends the iteration.
        _item = found == _plan.items.cend() ? int(_plan.items.size())
                                            : int(found - _plan.items.cbegin());
    } else {
        ++_item;
    }
    _next();
}

void CollectionRun::_finishRun() {
    // A stop() from a slot of exchangeFinished queues one call while _next makes another; this
    // check lets finished be emitted only once.
    if (!_running) return;
    _running = false;
    _result.finished = true;
    _result.stopped = _stopping;
    _result.durationMs = _clock.elapsed();
    // Starts from the plan's values and not from _collectionFor, so folder variables stay out of
    // the result unless a script set them.
    QHash<QString, QString> collection = _plan.collectionVariables;
    for (const QString& name : _collectionUnset) collection.remove(name);
    collection.insert(_collectionSet);
    _result.collectionVariables = collection;
    Q_EMIT finished();
}
