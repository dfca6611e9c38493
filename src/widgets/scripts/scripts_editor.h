#pragma once

#include <QString>
#include <QWidget>

class CodeEditor;
class RequestProvider;

// The "Scripts" editor tab: the active request's Before Request and After Response
// scripts, each in a code editor, written back on every keystroke. The line of the last
// send's first error in each script is marked.
class ScriptsEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScriptsEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit ScriptsEditor(RequestProvider& provider, QWidget* parent = nullptr);

    [[nodiscard]] CodeEditor* beforeRequestEditor() const { return _before; }
    [[nodiscard]] CodeEditor* afterResponseEditor() const { return _after; }
    void reload();

private:
    void _markErrors();

    RequestProvider& _provider;
    CodeEditor* _before;
    CodeEditor* _after;
    QString _lastTabId;
    bool _isUpdating = false;
};
