#pragma once

#include "models/http_method.h"
#include "models/sample_endpoints.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class EnvironmentProvider;
class FlatComboBox;
class QAbstractButton;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class RequestProvider;
class UrlField;

// The strip under the tab bar: method, URL, Send/Cancel and Save on one line, the quick
// samples below. Everything shown comes from RequestProvider; every action is one call.
// Return in the URL field sends.
//
// The URL field holds its own text (so the caret and selection survive redraws). It is
// written back on every change whose text differs from the stored URL, and reloaded when
// the active tab changes or its URL was changed elsewhere; a reload therefore never writes
// back, because the texts are then equal.
class RequestPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestPanel)

public:
    // Both are borrowed and must outlive the view; the panel's environment selector
    // changes `environments`.
    RequestPanel(RequestProvider& provider, EnvironmentProvider& environments,
                 QWidget* parent = nullptr);
    ~RequestPanel() override;

    // How long the "Request Saved" notice stays up.
    static constexpr int kNoticeMs = 500;

    // What the buttons do, for the window's shortcuts: Send or Cancel, Save (the dialog
    // when the tab is linked to no entry); and the URL field focused with its text selected.
    void sendOrCancel() { _onSendPressed(); }
    void save() { _onSavePressed(); }
    // Asks for a file, then sends with the response body streamed into it.
    void sendAndSaveToFile();
    void focusUrl();
    // Where the Save dialog proposes to save: asked each time the dialog opens (the
    // folder of the entry selected in the side panel); the top level when unset or absent.
    void setDefaultSaveFolder(std::function<std::optional<QString>()> folder) {
        _defaultSaveFolder = std::move(folder);
    }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _redraw();
    void _syncUrlField();
    void _syncMethod();
    void _syncSendButton();
    void _applyStyles();
    void _onUrlChanged();
    void _onCommandPasted(const QString& command);
    void _onSendPressed();
    void _onSavePressed();
    void _openSaveDialog();
    void _showNotice(const QString& text);
    // The in-place field for a method outside the offered ones: Enter takes a valid one,
    // Escape or leaving the field keeps the method as it was.
    void _openCustomMethod();
    void _commitCustomMethod();
    void _closeCustomMethod();
    QAbstractButton* _buildSampleChip(const QString& label, samples::Endpoint endpoint);
    [[nodiscard]] static QColor _getMethodColor(const QString& method);

    RequestProvider& _provider;
    EnvironmentProvider& _environments;
    const QStringList _methods = http_method::offered();
    std::optional<QString> _lastTabId;

    QFrame* _methodFrame;
    FlatComboBox* _methodSelector;
    QLineEdit* _customMethodField = nullptr;  // made on first use
    QLabel* _methodRefusal = nullptr;         // why a typed method was refused
    UrlField* _urlField;
    QPushButton* _sendButton;
    QToolButton* _saveToFileButton = nullptr;
    QPushButton* _saveButton;
    bool _sendCancels = false;
    QString _styledFor;  // the colours the bar's sheets were last made from
    std::function<std::optional<QString>()> _defaultSaveFolder;  // the action of the
                                                                 // Send/Cancel button as last drawn
};
