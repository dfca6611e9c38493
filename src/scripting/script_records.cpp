/*
 * Gives script records their wording and counts: the event names, an error's one-line text and the
 * number of passed tests.
 */
#include "scripting/script_records.h"

#include <algorithm>

QString scriptEventName(ScriptEvent event) {
    return event == ScriptEvent::beforeRequest ? QStringLiteral("prerequest")
                                               : QStringLiteral("test");
}

QString scriptEventTitle(ScriptEvent event) {
    return event == ScriptEvent::beforeRequest ? QStringLiteral("Before Request")
                                               : QStringLiteral("After Response");
}

QString ScriptError::text() const {
    if (line > 0)
        return label + QStringLiteral(", line ") + QString::number(line) + QStringLiteral(": ") +
               message;
    return label + QStringLiteral(": ") + message;
}

// Only `passed` is looked at, so a skipped test counts too when its passed flag is set.
int ScriptReport::passedCount() const {
    return int(std::count_if(tests.begin(), tests.end(),
                             [](const ScriptTestResult& t) { return t.passed; }));
}
