#pragma once

#include "models/sidebar_item.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLineEdit;
class QListWidget;

// The quick-open palette (Ctrl+P): a field over a list of every saved request, named by its
// path ("Folder / Request"). Typing narrows the list to the paths that hold what was typed
// as a subsequence, best first; Up and Down move the choice, Enter opens it, Esc closes.
// It reads the tree it was given once; choosing only reports the entry's id.
class QuickOpen final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickOpen)

public:
    // At most this many matches are listed: more is scrolling, not choosing.
    static constexpr int kMaxShown = 200;

    explicit QuickOpen(const QList<SidebarItem>& tree, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* field() const { return _field; }
    [[nodiscard]] QListWidget* list() const { return _list; }

Q_SIGNALS:
    void chosen(const QString& itemId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Candidate {
        QString path;
        QString id;
    };
    void _collect(const QList<SidebarItem>& items, const QString& prefix);
    void _filter(const QString& text);
    void _choose();

    QList<Candidate> _candidates;
    QLineEdit* _field;
    QListWidget* _list;
};
