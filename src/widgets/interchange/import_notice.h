#pragma once

#include <QFrame>
#include <QStringList>

#include <functional>

// A notice at the foot of the window after an import: a title ("Imported from cURL")
// and what was not carried over, one line each. It stays long enough to be read (longer
// when it lists something) and can be closed at once; a newer notice replaces it.
class ImportNotice final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportNotice)

public:
    // Shows a notice over `window`'s foot. Returns it (owned by the window). With an
    // `actionLabel`, it carries a button that runs `action` and closes the notice.
    static ImportNotice* show(QWidget* window, const QString& title, const QStringList& notes,
                              const QString& actionLabel = {}, std::function<void()> action = {});

    static constexpr int kPlainMs = 3000;
    static constexpr int kListingMs = 12000;
    static constexpr int kMaxLines = 12;

private:
    ImportNotice(QWidget* window, const QString& title, const QStringList& notes,
                 const QString& actionLabel, std::function<void()> action);
};
