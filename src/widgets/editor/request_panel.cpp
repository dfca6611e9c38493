/*
 * Builds the bar that edits the active tab's request (method, URL, send or cancel, save) and the
 * row of sample chips below it. User actions go to the RequestProvider; its signals come back to
 * the _sync methods, which copy the stored state into the widgets, and _redraw() runs them
 * together when the active tab changes. The URL travels both ways through one field, so its
 * handlers compare with the stored text before writing, which keeps an edit from looping. The
 * custom method field, the dialogs and the notice are created on demand.
 */
#include "widgets/editor/request_panel.h"

#include "look/fonts.h"
#include "look/icons.h"
#include "look/palette.h"
#include "providers/request_provider.h"
#include "widgets/common/field_limits.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/common/side_scroll_area.h"
#include "widgets/common/text_color.h"
#include "widgets/editor/environment_selector.h"
#include "widgets/editor/url_field.h"
#include "widgets/editor/variable_tint.h"
#include "widgets/interchange/import_notice.h"
#include "widgets/interchange/interchange_actions.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBarHeight = 40;
const QString kCustomMethodText = u"Custom\u2026"_s;
const QString kSendAndSaveText = u"Send and Save to File\u2026"_s;
constexpr int kChipHeight = 28;

// Send, or Cancel while the tab's exchange runs: filled accent or red, rounded on the
// right where it closes the URL bar. Painted here rather than by a style sheet, because
// every send and every answer switches it, and re-resolving a style sheet costs about a
// millisecond each time.
class SendButton final : public QPushButton {
public:
    // WA_Hover makes Qt repaint the button when the mouse enters or leaves it, which paintEvent()
    // needs because it picks the fill from underMouse().
    explicit SendButton(QWidget* parent) : QPushButton(parent) { setAttribute(Qt::WA_Hover); }

    // Changes only the colour. The label is set separately by _syncSendButton(), which has to keep
    // the two in step.
    void setCancels(bool cancels) {
        _cancels = cancels;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor base =
            _cancels ? QColor::fromRgba(look::kCancelRed) : QColor::fromRgba(look::kAccent);
        QColor fill = base;
        // Pressed is tested before hover, because the mouse is normally still over the button
        // while it is held down.
        if (isDown())
            fill = base.darker(125);
        else if (underMouse())
            fill = base.darker(110);
        // The outline runs clockwise from the top left. The left corners stay square where the URL
        // field adjoins; each right corner is a curve whose control point is the corner itself.
        QPainterPath shape;
        const QRectF r = QRectF(rect());
        constexpr qreal radius = 8;
        shape.moveTo(r.topLeft());
        shape.lineTo(r.right() - radius, r.top());
        shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
        shape.lineTo(r.right(), r.bottom() - radius);
        shape.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
        shape.lineTo(r.bottomLeft());
        shape.closeSubpath();
        p.fillPath(shape, fill);
        // The base class's paintEvent() is not called, so the focus mark has to be drawn here or
        // keyboard users would not see one.
        if (hasFocus()) {
            p.setPen(QPen(base.lighter(150), 2));
            p.drawPath(shape.translated(0, 0));
        }
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool _cancels = false;
};

// A pill holding a "GET" badge and the sample's label.
class SampleChip final : public QAbstractButton {
public:
    SampleChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setAccessibleName(label);
        setAccessibleDescription(u"Load the GET sample request"_s);
        setToolTip(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setFont(look::uiFont(12, QFont::Medium));
        // The size is fixed from sizeHint(), which measures the text in the current font, so both
        // must be set before this line.
        setFixedSize(sizeHint());
    }

    // Adds up the positions used in paintEvent(): margin, badge, gap, label, margin. A badge 20
    // wide and a label 70 wide give 12 + 20 + 6 + 70 + 12 = 120. Change the numbers in both places
    // together, or the label is cut off or sits off centre.
    [[nodiscard]] QSize sizeHint() const override {
        const int badge = QFontMetrics(_badgeFont()).horizontalAdvance(u"GET"_s);
        const int label = QFontMetrics(font()).horizontalAdvance(text());
        return {12 + badge + 6 + label + 12, kChipHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = look::isDark(palette());
        QColor fill = dark ? palette().color(QPalette::Button) : QColor::fromRgba(look::kStripGrey);
        if (isDown())
            fill = fill.darker(110);
        else if (underMouse())
            fill = dark ? fill.lighter(120) : QColor::fromRgba(look::kBorder);
        const QColor border = hasFocus() ? QColor::fromRgba(look::kAccent)
                              : dark     ? palette().color(QPalette::Mid)
                                         : QColor::fromRgba(look::kBorder);
        // A pen one pixel wide is centred on its path, so the half-pixel inset keeps the outline
        // inside the widget and on whole pixels. At a height of 28 the pill is 27 high and its
        // ends have a radius of 13.5.
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

        const QFont badgeFont = _badgeFont();
        const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(u"GET"_s);
        p.setFont(badgeFont);
        p.setPen(look::methodColor(u"GET"_s));
        p.drawText(QRect(12, 0, badgeWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, u"GET"_s);

        p.setFont(font());
        p.setPen(dark ? palette().color(QPalette::Text) : QColor::fromRgba(look::kDarkGreyText));
        p.drawText(QRect(12 + badgeWidth + 6, 0, width(), height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    [[nodiscard]] static QFont _badgeFont() { return look::uiFont(10, QFont::Bold); }
};

}  // namespace

RequestPanel::RequestPanel(RequestProvider& provider, EnvironmentProvider& environments,
                           QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _environments(environments),
      _methodFrame(new QFrame(this)),
      _methodSelector(new FlatComboBox(_methodFrame)),
      _urlField(new UrlField(this)),
      _sendButton(new SendButton(this)),
      _saveButton(new QPushButton(u"Save"_s, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 8);
    column->setSpacing(10);

    // Method, URL and Send form one bar, rounded at its outer ends; Save stands apart.
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    column->addLayout(top);

    _methodFrame->setObjectName(u"methodFrame"_s);
    _methodFrame->setFixedHeight(kBarHeight);
    auto* methodLayout = new QHBoxLayout(_methodFrame);
    methodLayout->setContentsMargins(4, 1, 4, 1);
    _methodSelector->setObjectName(u"methodSelector"_s);
    _methodSelector->setAccessibleName(u"Method"_s);
    _methodSelector->setFont(look::uiFont(14, QFont::Bold));
    _methodSelector->addItems(_methods);
    // Runs before the custom entry is added, so that count() matches the number of offered methods
    // and _methods.at(i) stays in range.
    for (int i = 0; i < _methodSelector->count(); ++i)
        _methodSelector->setItemData(i, _getMethodColor(_methods.at(i)), Qt::ForegroundRole);
    // After the offered methods: any other one, typed in place.
    _methodSelector->addItem(kCustomMethodText);
    // The frame's layout keeps a margin of 1 at the top and bottom for the border, which leaves 40
    // - 2 = 38.
    _methodSelector->setFixedHeight(kBarHeight - 2);
    methodLayout->addWidget(_methodSelector);
    top->addWidget(_methodFrame);
    // QComboBox emits activated for the user's choices only, so the setCurrentIndex() calls in
    // _syncMethod() do not write back to the provider.
    connect(_methodSelector, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        // With n offered methods, indexes 0 to n - 1 are methods and index n is the custom entry.
        if (index >= _methods.size()) {
            _syncMethod();  // the entry is an action, never the shown value
            _openCustomMethod();
            return;
        }
        _provider.updateMethod(_methodSelector->itemText(index));
    });

    _urlField->setObjectName(u"urlField"_s);
    _urlField->setMaxLength(kNoLengthLimit);
    _urlField->setAccessibleName(u"Request URL"_s);
    _urlField->setPlaceholderText(u"Enter request URL (e.g. "_s +
                                  samples::url(samples::Endpoint::postsItem) + u")"_s);
    _urlField->setFixedHeight(kBarHeight);
    _urlField->setFont(look::uiFont(14));
    top->addWidget(_urlField, 1);
    connect(_urlField, &QLineEdit::textChanged, this, &RequestPanel::_onUrlChanged);
    connect(_urlField, &UrlField::commandPasted, this, &RequestPanel::_onCommandPasted);
    // Return sends, as in every peer; while an exchange runs it is ended first, so that a
    // URL corrected during a long wait goes out at once (the button and Ctrl+Return still
    // cancel only).
    connect(_urlField, &UrlField::sendRequested, this, [this] {
        if (_provider.isLoading()) _provider.cancelRequest();
        _provider.sendRequest();
    });
    connect(_urlField, &UrlField::copyAsCurlRequested, this, [this] {
        interchange_actions::copyTabAsCurl(_provider, _provider.activeTabId(), this,
                                           &_environments);
    });

    connect(_urlField, &UrlField::copyAsCodeRequested, this, [this] {
        interchange_actions::copyRequestAsCode(_provider, _provider.request(), this);
    });

    _sendButton->setObjectName(u"sendButton"_s);
    _sendButton->setFixedHeight(kBarHeight);
    _sendButton->setFont(look::uiFont(14, QFont::Bold));
    _sendButton->setCursor(Qt::PointingHandCursor);
    _sendButton->setAutoDefault(false);
    // Focus comes by Tab only, so a click on the button leaves the focus where it was, for
    // instance in the URL field.
    _sendButton->setFocusPolicy(Qt::TabFocus);
    {
        // One width for both labels, so the bar does not jump when it turns into Cancel.
        const QFontMetrics metrics(_sendButton->font());
        // With labels 36 and 52 wide the button takes 52 + 48 = 100 in both states, which leaves
        // 24 on either side of the longer label.
        _sendButton->setFixedWidth(
            std::max(metrics.horizontalAdvance(u"Send"_s), metrics.horizontalAdvance(u"Cancel"_s)) +
            48);
    }
    top->addWidget(_sendButton);
    connect(_sendButton, &QPushButton::clicked, this, &RequestPanel::_onSendPressed);

    // Beside Send: the answer's body straight into a file, for bodies too large to hold.
    _saveToFileButton = new QToolButton(this);
    _saveToFileButton->setObjectName(u"sendAndSaveButton"_s);
    _saveToFileButton->setText(u"\u2913"_s);
    _saveToFileButton->setAccessibleName(kSendAndSaveText);
    _saveToFileButton->setToolTip(kSendAndSaveText);
    _saveToFileButton->setFixedSize(kBarHeight, kBarHeight);
    _saveToFileButton->setFont(look::uiFont(16, QFont::Bold));
    _saveToFileButton->setFocusPolicy(Qt::TabFocus);
    _saveToFileButton->setCursor(Qt::PointingHandCursor);
    top->addSpacing(4);
    top->addWidget(_saveToFileButton);
    connect(_saveToFileButton, &QToolButton::clicked, this, &RequestPanel::sendAndSaveToFile);
    // Qt's default Tab order follows the order of creation, and the save button was created
    // earlier, in the initializer list. These two calls restore the order seen on screen.
    setTabOrder(_sendButton, _saveToFileButton);
    setTabOrder(_saveToFileButton, _saveButton);

    top->addSpacing(12);
    _saveButton->setObjectName(u"saveButton"_s);
    _saveButton->setAccessibleName(u"Save"_s);
    _saveButton->setFixedHeight(kBarHeight);
    _saveButton->setFont(look::uiFont(14, QFont::DemiBold));
    _saveButton->setCursor(Qt::PointingHandCursor);
    _saveButton->setAutoDefault(false);
    _saveButton->setFocusPolicy(Qt::TabFocus);
    top->addWidget(_saveButton);
    connect(_saveButton, &QPushButton::clicked, this, &RequestPanel::_onSavePressed);
    top->addSpacing(8);
    top->addWidget(new EnvironmentSelector(_environments, this));
    VariableTint::attach(_urlField, _environments);

    // Quick samples.
    auto* samplesArea = new SideScrollArea(this);
    samplesArea->setObjectName(u"quickSamples"_s);
    // The 6 added here is the bottom margin of the row inside, so the chips keep their full
    // height: 28 + 6 = 34.
    samplesArea->setFixedHeight(kChipHeight + 6);
    samplesArea->setStyleSheet(
        u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* samplesRow = new QWidget;
    auto* samplesLayout = new QHBoxLayout(samplesRow);
    samplesLayout->setContentsMargins(0, 0, 0, 6);
    samplesLayout->setSpacing(8);
    auto* bolt = new QLabel(samplesRow);
    bolt->setPixmap(look::icon(look::Icon::lightning, QColor::fromRgba(look::kAccent), 16)
                        .pixmap(QSize(16, 16), devicePixelRatioF()));
    bolt->setAccessibleName(u"Quick samples"_s);
    samplesLayout->addWidget(bolt);
    auto* caption = new QLabel(u"Quick Samples:"_s, samplesRow);
    caption->setFont(look::uiFont(12, QFont::Bold));
    setTextColor(caption, QColor::fromRgba(look::kCaption));
    samplesLayout->addWidget(caption);
    samplesLayout->addSpacing(4);
    using samples::Endpoint;
    const std::pair<QString, Endpoint> chips[] = {
        {u"Post Details"_s, Endpoint::postsItem},  {u"DummyJSON Product"_s, Endpoint::product},
        {u"Random Cat Fact"_s, Endpoint::catFact}, {u"Bitcoin Price"_s, Endpoint::cryptoPrice},
        {u"Live Weather"_s, Endpoint::weather},    {u"IP Geolocation"_s, Endpoint::ipGeolocation},
    };
    for (const auto& [label, endpoint] : chips)
        samplesLayout->addWidget(_buildSampleChip(label, endpoint));
    samplesLayout->addStretch(1);
    samplesArea->setWidget(samplesRow);
    column->addWidget(samplesArea);

    _applyStyles();
    connect(&_provider, &RequestProvider::activeTabChanged, this, &RequestPanel::_redraw);
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                // Changes to tabs in the background are skipped; their state is read by _redraw()
                // once they become active.
                if (id != _provider.activeTabId()) return;
                if (fields & TabField::url) _syncUrlField();
                if (fields & TabField::method) _syncMethod();
                if (fields & TabField::loading) _syncSendButton();
            });
    // No signal announces the tab that is already active, so its state is fetched here, after the
    // widgets it fills have been created.
    _redraw();
}

RequestPanel::~RequestPanel() = default;

QColor RequestPanel::_getMethodColor(const QString& method) {
    return look::methodColor(method);
}

QAbstractButton* RequestPanel::_buildSampleChip(const QString& label, samples::Endpoint endpoint) {
    auto* chip = new SampleChip(label, this);
    // The endpoint is captured by value, because the parameter is gone by the time the chip is
    // clicked.
    connect(chip, &QAbstractButton::clicked, this, [this, endpoint] {
        // A fresh GET request: empty maps, JSON content type, no auth, no name or body.
        _provider.openSample(samples::request(endpoint));
    });
    return chip;
}

// Brings the controls in line with the active tab. The custom method field is closed first: text
// typed there was meant for the tab being left, and _commitCustomMethod() would write it to the
// tab that is active now.
void RequestPanel::_redraw() {
    _closeCustomMethod();
    _syncUrlField();
    _syncMethod();
    _syncSendButton();
}

// Shows the stored method. It also puts the old entry back after the user picks the custom one,
// which the combo box has already made current by then.
void RequestPanel::_syncMethod() {
    const RequestModel& request = _provider.request();
    const qsizetype methodIndex = _methods.indexOf(request.method);
    if (methodIndex >= 0) {
        _methodSelector->setCurrentIndex(static_cast<int>(methodIndex));
    } else {
        // A stored method outside the offered ones: shown as it is, picking one replaces it.
        _methodSelector->setPlaceholderText(request.method);
        // Index -1 means no entry is current, which is when QComboBox shows its placeholder. If
        // "PURGE" is stored and not offered, indexOf() gives -1 and the placeholder reads "PURGE".
        _methodSelector->setCurrentIndex(-1);
    }
    _methodSelector->setTextColor(_getMethodColor(request.method));
}

// Asks for a file and sends only once one has been chosen. open() returns at once, so an exchange
// may start while the dialog is up; that is why the handler tests isLoading() a second time.
void RequestPanel::sendAndSaveToFile() {
    if (_provider.isLoading()) return;
    auto* dialog = new QFileDialog(this, kSendAndSaveText);
    dialog->setObjectName(u"saveToFileDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The URL's last segment, as a download would be named.
    const QString segment =
        _provider.request().url.section(u'?', 0, 0).section(u'#', 0, 0).section(u'/', -1);
    // "/files/a.zip?v=2" suggests "a.zip". "/files/" ends in an empty segment, and "/items/:id" or
    // a bare "localhost:8080" in one with a colon, so these suggest "response" instead.
    dialog->selectFile(segment.isEmpty() || segment.contains(u':') ? u"response"_s : segment);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (!path.isEmpty() && !_provider.isLoading()) _provider.sendRequestToFile(path);
    });
    dialog->open();
}

// Runs for the active tab's loading changes and for each redraw. The file button is updated before
// the early return below, so it follows the loading state even when the send button needs no
// change.
void RequestPanel::_syncSendButton() {
    const bool loading = _provider.isLoading();
    if (_saveToFileButton) _saveToFileButton->setEnabled(!loading);
    // The empty-text test lets the first call through: the button has no label yet, although
    // _sendCancels may already equal the loading state.
    if (loading == _sendCancels && !_sendButton->text().isEmpty()) return;
    _sendCancels = loading;
    _sendButton->setText(loading ? u"Cancel"_s : u"Send"_s);
    _sendButton->setAccessibleName(_sendButton->text());
    // The cast is valid because the constructor creates _sendButton as a SendButton; creating
    // another type there would make this undefined behaviour.
    static_cast<SendButton*>(_sendButton)->setCancels(loading);
}

// Copies the stored URL into the field. _lastTabId tells a change within the shown tab from a
// switch to another one, and the two place the caret differently.
void RequestPanel::_syncUrlField() {
    const QString& activeId = _provider.activeTabId();
    const QString& url = _provider.request().url;
    if (_lastTabId == activeId) {
        // An edit that began in the field arrives here with equal text. Calling setText() for it
        // would move the caret to the end and clear the undo history while the user is typing.
        if (_urlField->text() == url) return;
        // Changed elsewhere (a sample, a loaded request): caret after the last character.
        _urlField->setText(url);
        _urlField->deselect();
        _urlField->end(false);
        return;
    }
    // Another tab: the text is replaced and shown from its start, nothing selected.
    _urlField->setText(url);
    _urlField->deselect();
    _urlField->setCursorPosition(0);
    // From here on, changes to this tab take the branch above, which leaves equal text alone.
    _lastTabId = activeId;
}

void RequestPanel::_onUrlChanged() {
    // A reload sets the stored text, so only the user's own edits get through here.
    if (_urlField->text() != _provider.request().url) _provider.updateUrl(_urlField->text());
}

// A pasted curl command replaces the tab's request; the field's own undo brings the
// previous URL back.
void RequestPanel::_onCommandPasted(const QString& command) {
    // The first callback puts the new URL in through the undoable path instead of setText(), which
    // would clear the field's undo history. The second reports a problem; an empty text shows
    // nothing.
    interchange_actions::importCurl(
        _provider, command, window(), this,
        [this](const QString& url) { _urlField->replaceTextUndoably(url); },
        [this](const QString& problem) {
            if (!problem.isEmpty())
                ImportNotice::show(window(), u"Not imported from cURL"_s, {problem});
        });
}

// Selects the whole URL, so that the next key typed or text pasted replaces it.
void RequestPanel::focusUrl() {
    _urlField->setFocus(Qt::ShortcutFocusReason);
    _urlField->selectAll();
}

// Decides by _sendCancels, the state the label was set from, so that a click does what the button
// says.
void RequestPanel::_onSendPressed() {
    if (_sendCancels)
        _provider.cancelRequest();
    else
        _provider.sendRequest();
}

// A tab with an active item is saved over that item without a question; any other tab goes through
// the dialog, which asks for a name and a folder.
void RequestPanel::_onSavePressed() {
    if (_provider.activeItemId()) {
        _provider.updateSavedRequest();
        _showNotice(u"Request Saved"_s);
        return;
    }
    _openSaveDialog();
}

// Opens a window-modal dialog that deletes itself when closed. Since open() does not wait, the
// saving happens in the save button's handler and not after the call; cancelling stores nothing.
void RequestPanel::_openSaveDialog() {
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(u"saveRequestDialog"_s);
    dialog->setWindowTitle(u"Save Request"_s);
    dialog->setAccessibleName(u"Save Request"_s);
    dialog->setMinimumWidth(380);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);
    auto* title = new QLabel(u"Save Request"_s, dialog);
    title->setFont(look::uiFont(18, QFont::Medium));
    layout->addWidget(title);
    layout->addSpacing(8);
    auto* caption = new QLabel(u"Request Name"_s, dialog);
    caption->setFont(look::uiFont(12));
    layout->addWidget(caption);
    auto* nameField = new QLineEdit(dialog);
    // The limit comes before the text, because QLineEdit cuts what it is given to the limit in
    // force, and a very long URL would lose its end.
    nameField->setMaxLength(kNoLengthLimit);
    nameField->setText(_provider.request().url);
    nameField->setObjectName(u"requestNameField"_s);
    nameField->setAccessibleName(u"Request Name"_s);
    nameField->setMinimumHeight(34);
    caption->setBuddy(nameField);
    layout->addWidget(nameField);
    layout->addSpacing(8);

    // Where it goes: the top level or any folder, by its path; the folder of the entry
    // selected in the side panel first.
    auto* folderCaption = new QLabel(u"Folder"_s, dialog);
    folderCaption->setFont(look::uiFont(12));
    layout->addWidget(folderCaption);
    auto* folders = new FlatComboBox(dialog);
    folders->setObjectName(u"saveFolderSelector"_s);
    folders->setAccessibleName(u"Folder"_s);
    folders->setFont(look::uiFont(14));
    folders->setUnderlineColor(QColor::fromRgba(look::kAccent));
    folders->addItem(u"Top level"_s, QString());
    // A std::function, so that the lambda can call itself by name. It walks depth first and lists
    // a folder just before its subfolders: A holding B gives "A", then "A / B". Each entry carries
    // the folder's id as its data, so equal paths remain distinct. Capturing by reference works
    // because it runs only within this function.
    const std::function<void(const QList<SidebarItem>&, const QString&)> addFolders =
        [&](const QList<SidebarItem>& items, const QString& path) {
            for (const SidebarItem& item : items) {
                if (!item.isFolder()) continue;
                const QString itemPath = path.isEmpty() ? item.name : path + u" / "_s + item.name;
                folders->addItem(itemPath, item.id);
                if (item.children) addFolders(*item.children, itemPath);
            }
        };
    addFolders(_provider.savedItems(), QString());
    if (_defaultSaveFolder) {
        if (const std::optional<QString> folder = _defaultSaveFolder()) {
            const int at = folders->findData(*folder);
            // findData() gives -1 for an id that is not in the list, and index 0 is the top level,
            // which is current already, so only higher indexes need a change.
            if (at > 0) folders->setCurrentIndex(at);
        }
    }
    folderCaption->setBuddy(folders);
    layout->addWidget(folders, 0, Qt::AlignLeft);
    layout->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(u"Cancel"_s, dialog);
    cancel->setFlat(true);
    cancel->setAccessibleName(u"Cancel"_s);
    auto* save = new QPushButton(u"Save"_s, dialog);
    // As the default button it is also triggered by Return in the name field.
    save->setDefault(true);
    save->setAccessibleName(u"Save"_s);
    save->setProperty("variant", u"filled"_s);  // the theme's raised button
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The dialog is the context object, so the connection ends with it and the captured pointers
    // to its fields are not used after they are gone.
    connect(save, &QPushButton::clicked, dialog, [this, dialog, nameField, folders] {
        const QString name = nameField->text();
        if (name.isEmpty()) return;  // refused without a message; the dialog stays
        const QString folder = folders->currentData().toString();
        // The top level was added with an empty string as its data, which is passed on as no
        // folder; a folder passes its id.
        _provider.saveRequest(name, folder.isEmpty() ? std::nullopt : std::optional(folder));
        dialog->accept();
    });

    dialog->open();
    nameField->setFocus(Qt::OtherFocusReason);
}

// Shows a short message over the lower part of the window and removes it after kNoticeMs.
void RequestPanel::_showNotice(const QString& text) {
    QWidget* host = window();
    // One notice at a time: a newer one replaces one still showing.
    static const QString kNoticeName = u"transientNotice"_s;
    for (QLabel* old : host->findChildren<QLabel*>(kNoticeName, Qt::FindDirectChildrenOnly)) {
        // deleteLater() takes effect only when control returns to the event loop; hiding the old
        // notice first keeps the two from showing on top of each other.
        old->hide();
        old->deleteLater();
    }
    auto* notice = new QLabel(text, host);
    notice->setObjectName(kNoticeName);
    notice->setAccessibleName(text);
    // Clicks go through to the controls that the notice covers.
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setFont(look::uiFont(14));
    notice->setStyleSheet(
        u"QLabel { background: %1; color: white; padding: 12px 20px; border-radius: 6px; }"_s.arg(
            look::css(QColor::fromRgba(look::kNoticeBackground))));
    notice->adjustSize();
    // Needs the size set by adjustSize() above. In a window of 1000 by 700, a notice of 200 by 40
    // is placed at x = 400 and y = 700 - 40 - 24 = 636.
    notice->move((host->width() - notice->width()) / 2, host->height() - notice->height() - 24);
    notice->show();
    notice->raise();
    // The notice takes no focus, so assistive technology is told of it explicitly.
    QAccessibleEvent alert(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    // With the notice as the timer's context, the call is dropped if a newer notice has already
    // caused this one to be deleted.
    QTimer::singleShot(kNoticeMs, notice, &QObject::deleteLater);
}

// Opens a text field over the selector, filled with the current method. The field and the refusal
// label are created together on first use and then kept, so wherever the field exists the label
// does too; _commitCustomMethod() relies on that.
void RequestPanel::_openCustomMethod() {
    if (!_customMethodField) {
        _customMethodField = new QLineEdit(_methodFrame);
        _customMethodField->setObjectName(u"customMethodField"_s);
        _customMethodField->setAccessibleName(u"Custom method"_s);
        _customMethodField->setPlaceholderText(u"METHOD"_s);
        _customMethodField->setFont(_methodSelector->font());
        _customMethodField->setMaxLength(64);
        _customMethodField->installEventFilter(this);
        connect(_customMethodField, &QLineEdit::returnPressed, this,
                &RequestPanel::_commitCustomMethod);
        // textEdited fires for the user's typing but not for setText(), so a refusal disappears as
        // soon as the text is corrected.
        connect(_customMethodField, &QLineEdit::textEdited, this, [this] {
            if (_methodRefusal) _methodRefusal->hide();
        });
        // QLineEdit also emits editingFinished after Return. By then the field is either hidden,
        // because the method was taken, or still focused, because it was refused. The two tests
        // pass over both cases, so a refused text stays open for correction.
        connect(_customMethodField, &QLineEdit::editingFinished, this, [this] {
            // Focus left the field without Enter: nothing is taken.
            if (_customMethodField->isVisible() && !_customMethodField->hasFocus())
                _closeCustomMethod();
        });
        _methodRefusal = new QLabel(this);
        _methodRefusal->setObjectName(u"methodRefusal"_s);
        _methodRefusal->setFont(look::uiFont(12));
        _methodRefusal->setWordWrap(false);
        setTextColor(_methodRefusal, QColor::fromRgba(look::kAlertRed));
        _methodRefusal->hide();
    }
    // The field is in no layout, so its place is taken from the selector each time it opens.
    _customMethodField->setGeometry(_methodSelector->geometry().adjusted(0, 0, 40, 0));
    _customMethodField->setText(_provider.request().method);
    _customMethodField->selectAll();
    _customMethodField->show();
    _customMethodField->raise();
    _customMethodField->setFocus(Qt::OtherFocusReason);
}

// Takes the typed method if http_method::isToken() accepts it. Otherwise the field stays open with
// its text, and the reason appears beneath the bar.
void RequestPanel::_commitCustomMethod() {
    const QString typed = _customMethodField->text();
    if (!http_method::isToken(typed)) {
        _methodRefusal->setText(http_method::refusal(typed));
        _methodRefusal->setAccessibleName(_methodRefusal->text());
        _methodRefusal->adjustSize();
        // The label is a child of the panel and not of the frame, so the position has to be
        // converted. A frame at (16, 12) that is 40 high puts the label at (16, 54).
        const QPoint below = _methodFrame->mapTo(this, QPoint(0, _methodFrame->height() + 2));
        _methodRefusal->move(below);
        _methodRefusal->show();
        _methodRefusal->raise();
        QAccessibleEvent alert(_methodRefusal, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
        return;
    }
    // Closing only hides the field, and typed is a copy of its text. An unchanged method is not
    // sent on, so confirming the prefilled text does not count as an edit.
    _closeCustomMethod();
    if (typed != _provider.request().method) _provider.updateMethod(typed);
}

// May be called with nothing open, as _redraw() does; it then does no more than hide a refusal, if
// the label exists.
void RequestPanel::_closeCustomMethod() {
    if (_methodRefusal) _methodRefusal->hide();
    if (!_customMethodField || !_customMethodField->isVisible()) return;
    // Read before hide(), which takes the focus away. The selector receives it only if the field
    // had it; when the user has moved on to another control, the focus stays there.
    const bool hadFocus = _customMethodField->hasFocus();
    _customMethodField->hide();
    if (hadFocus) _methodSelector->setFocus(Qt::OtherFocusReason);
}

// Escape leaves the custom method field without taking its text. Returning true ends the key's
// journey here, so neither the field nor its parents act on it as well.
bool RequestPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _customMethodField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        _closeCustomMethod();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RequestPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A theme change reaches the panel as its own palette being resolved anew: the
    // application-wide notice is not handed to changeEvent().
    if (event->type() == QEvent::PaletteChange) _applyStyles();
}

void RequestPanel::_applyStyles() {
    const QPalette& pal = palette();
    const bool dark = look::isDark(pal);
    const QString border =
        look::css(dark ? pal.color(QPalette::Mid) : QColor::fromRgba(look::kBorder));
    const QString base = look::css(pal.color(QPalette::Base));
    const QString text = look::css(pal.color(QPalette::Text));
    const QColor accent = QColor::fromRgba(look::kAccent);
    // Setting the sheets re-resolves palettes below the panel; do it only when the colours
    // they carry differ, so that the change they cause is not taken for another one.
    const QString key = base + text + border;
    if (key == _styledFor) return;
    // Stored before the sheets are set, because setting them can bring a PaletteChange back into
    // this method while it is still running; that call finds the same key and returns. The accent
    // is a constant, so the key needs only the three colours taken from the palette.
    _styledFor = key;

    // The frame has no right border because the URL field draws its own left one; with both, the
    // joint would show a double line.
    _methodFrame->setStyleSheet(
        u"QFrame#methodFrame { background: %1; border: 1px solid %2; border-right: none;"
        " border-top-left-radius: 8px; border-bottom-left-radius: 8px; }"_s.arg(base, border));
    _urlField->setStyleSheet(
        u"QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 0;"
        " padding: 0 12px; }"
        "QLineEdit:focus { border: 1px solid %4; }"_s.arg(base, text, border, look::css(accent)));
    QColor hover = accent;
    // 24 of 255 is an opacity of about 9 percent, a faint wash of the accent behind the label.
    hover.setAlpha(24);
    _saveButton->setStyleSheet(
        u"QPushButton { background: transparent; color: %1; border: 1px solid %1;"
        " border-radius: 8px; padding: 0 20px; }"
        "QPushButton:hover { background: %2; }"
        "QPushButton:focus { border: 2px solid %1; }"_s.arg(look::css(accent), look::css(hover)));
}
