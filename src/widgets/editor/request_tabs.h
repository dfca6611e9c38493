#pragma once

#include "widgets/editor/key_value_editor.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class AuthEditor;
class ExactPlainText;
class FlatComboBox;
class ParamsEditor;
class PathVariablesEditor;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class RequestProvider;
class AssertionsEditor;
class ScriptsEditor;
class RequestSettingsEditor;

// The "Headers" page: the active request's headers as key/value rows. Header names are
// kept exactly as typed; neither their case nor their characters are checked here.
class HeadersEditor final : public MapEditor {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeadersEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit HeadersEditor(RequestProvider& provider, QWidget* parent = nullptr);
    ~HeadersEditor() override;

protected:
    [[nodiscard]] const OrderedMap& _map() const override;
    [[nodiscard]] const QStringList& _disabled() const override;
    [[nodiscard]] TabFields _fields() const override { return TabField::headers; }
    void _writeMap(const OrderedMap& map, const QStringList& disabled) override;
};

// The editor tabs under the request panel: "Params", "Authorization", "Headers", "Body" and
// "Settings" (how the request travels), with the page of the selected one below. The selection
// belongs to this view, not to a request tab. The body pane (content type and body text) lives
// here.
//
// The body field holds its own text: it is reloaded under `_isUpdating` when another
// request tab becomes active or the stored body differs from it, and every edit by the
// user is written back at once.
class RequestTabs final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestTabs)

public:
    enum Page {
        paramsPage = 0,
        authorizationPage = 1,
        headersPage = 2,
        bodyPage = 3,
        settingsPage = 4,
        scriptsPage = 5,
        assertionsPage = 6
    };

    // The provider is borrowed and must outlive the view.
    explicit RequestTabs(RequestProvider& provider, QWidget* parent = nullptr);
    ~RequestTabs() override;

private:
    void _redraw();
    void _redrawCountAndType();
    void _redrawBody();
    void _select(int page);
    void _updateBodyController();
    [[nodiscard]] QWidget* _buildBodyPane();
    [[nodiscard]] QWidget* _buildParamsPane();
    void _redrawPathVariables();
    // The editor of a page or a body kind is made the first time it is shown: most
    // requests never open Settings or Scripts, and a window at rest holds none of them.
    void _ensurePage(int page);
    void _ensureBodyPage(int index);

    RequestProvider& _provider;
    QButtonGroup* _tabController;  // the four exclusive editor-tab buttons, ids = Page
    QLabel* _paramsCount;
    QStackedWidget* _pages;
    ParamsEditor* _paramsEditor;
    PathVariablesEditor* _pathVariablesEditor = nullptr;  // made when a path first has one
    QLabel* _pathVariablesTitle = nullptr;  // shown with the table, while the path has some
    QWidget* _paramsPane = nullptr;
    AuthEditor* _authEditor = nullptr;
    HeadersEditor* _headersEditor = nullptr;
    RequestSettingsEditor* _settingsEditor = nullptr;
    ScriptsEditor* _scriptsEditor = nullptr;
    AssertionsEditor* _assertionsEditor = nullptr;
    FlatComboBox* _contentTypeSelector = nullptr;
    QStackedWidget* _bodyStack = nullptr;  // the text, or the editor of the body's kind
    bool _bodyPagesMade[5] = {true, false, false, false, false};
    QPlainTextEdit* _bodyField = nullptr;
    std::unique_ptr<ExactPlainText> _bodyText;  // reads and fills _bodyField exactly
    std::optional<QString> _lastTabId;
    // The body the field holds, as this editor last wrote or showed it (shared with the
    // provider's copy while nothing else changed it).
    QString _shownBody;
    bool _isUpdating = false;
};
