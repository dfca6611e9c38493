#pragma once

#include "cli/cli_options.h"
#include "runner/run_records.h"

#include <QString>
#include <QStringList>

class SecretSealer;

// What a command line asks to run, read from its files or from the program's own store:
// the plan, the variables and the data, or why it cannot be run.
struct CliRun {
    RunPlan plan;
    RunOptions options;
    QString error;      // printed as it is; the run does not start
    int exitCode = 0;   // with an error: 2 (bad options, unreadable input) or 4
    QStringList notes;  // what an import could not carry over, for --verbose
};

namespace cli_input {

// Where the program keeps its data, and how its secrets are opened; the defaults are the
// window's own.
struct Store {
    QString preferencesDirectory;
    QString keyDirectory;
    bool useKeyring = true;
};
[[nodiscard]] Store defaultStore();

// A source that is a file is read as a Postman collection; anything else is a folder
// path in the saved tree ("Billing API/Invoices"; "/" for the whole tree). Waits, in a
// local event loop, for the keyring when the store holds sealed secrets.
[[nodiscard]] CliRun load(const CliOptions& options, const Store& store);

}  // namespace cli_input
