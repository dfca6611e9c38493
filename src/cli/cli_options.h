#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The command line of brindlewick-run, with newman's flag names where newman has the flag,
// so a CI job switches by changing the command.
struct CliOptions {
    QString source;       // a Postman collection file, or a folder path in the saved tree
    QString environment;  // a Postman environment file, or a stored environment's name
    QString globals;      // a Postman globals file
    int iterations = 0;   // 0: one per data row, or one
    QString iterationData;
    QStringList folders;
    QList<QPair<QString, QString>> envVars;
    QList<QPair<QString, QString>> globalVars;
    int delayRequestMs = 0;
    int timeoutRequestMs = 0;
    int timeoutScriptMs = 5000;
    bool bail = false;
    bool insecure = false;
    QStringList reporters{QStringLiteral("cli")};
    QString jsonExport;
    QString junitExport;
    bool noColor = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    QString error;  // set when the command line cannot be used: exit code 2
};

namespace cli_options {
// `arguments` without the program's name.
[[nodiscard]] CliOptions parse(const QStringList& arguments);
[[nodiscard]] QString usage();
}  // namespace cli_options
