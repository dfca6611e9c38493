#pragma once

// A workspace for the request editor's view tests: a real RequestProvider over a real
// preferences directory in a temporary folder, plus helpers that drive views the way a
// user does (keys and clicks) and read what the user would see.
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>

struct EditorWorkspace {
    QTemporaryDir dir;
    PasswordProtector sealer{dir.path()};
    std::unique_ptr<PreferencesStore> prefs;
    std::unique_ptr<RequestProvider> provider;

    EditorWorkspace() {
        prefs = std::make_unique<PreferencesStore>(dir.path());
        provider = std::make_unique<RequestProvider>(*prefs, sealer);
    }
    ~EditorWorkspace() {
        provider->waitForStores();
        provider.reset();
    }
    EditorWorkspace(const EditorWorkspace&) = delete;
    EditorWorkspace& operator=(const EditorWorkspace&) = delete;

    RequestProvider& p() { return *provider; }

    // A new tab whose request is given; it becomes the active tab.
    QString addTab(const RequestModel& request) {
        provider->addNewTab();
        provider->loadSample(request);
        return provider->activeTabId();
    }
};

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
