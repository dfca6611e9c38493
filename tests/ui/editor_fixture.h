#pragma once

// The request editor's view tests: a real workspace (support::Workspace), plus helpers that
// drive views the way a user does (keys and clicks) and read what the user would see.
#include "providers/request_provider.h"
#include "support/workspace.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

// Shows a view as its own window and waits until it is on screen.
inline bool showView(QWidget& view, QSize size = QSize(900, 500)) {
    view.resize(size);
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

// The visible descendants of `root` of type T whose accessible name is `name`, in
// creation order.
template <typename T>
QList<T*> visibleNamed(const QWidget& root, const QString& name) {
    QList<T*> out;
    for (T* w : root.findChildren<T*>())
        if (w->isVisible() && w->accessibleName() == name) out.append(w);
    return out;
}

// Types `text` one key at a time and records the provider's value after each key.
template <typename Read>
QStringList typeAndRecord(QWidget* field, const QString& text, RequestProvider& provider,
                          Read read) {
    QStringList seen;
    for (const QChar c : text) {
        QTest::keyClicks(field, QString(c));
        seen.append(read(provider));
    }
    return seen;
}
