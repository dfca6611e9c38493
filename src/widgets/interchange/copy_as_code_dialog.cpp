/*
 * Shows a request as code in the language picked from a list, and copies that code to the
 * clipboard. The list is filled in the order of snippets::languages(), so a row number doubles as
 * an index into it; sorting or filtering the list alone would pair names with the wrong code. The
 * view and the clipboard each get freshly generated text from the same stored request and secrets
 * flag.
 */
#include "widgets/interchange/copy_as_code_dialog.h"

#include "interchange/snippets/snippets.h"
#include "look/fonts.h"
#include "widgets/interchange/import_notice.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CopyAsCodeDialog::CopyAsCodeDialog(RequestModel request, bool includeSecrets, bool placeholders,
                                   const QString& language,
                                   std::function<void(const QString&)> remember, QWidget* parent)
    : QDialog(parent),
      _request(std::move(request)),
      _includeSecrets(includeSecrets),
      _remember(std::move(remember)),
      _languages(new QListWidget(this)),
      _code(new QPlainTextEdit(this)),
      _copyButton(new QPushButton(u"Copy"_s, this)) {
    // Closing deletes the dialog, so it has to be created with new, and a pointer to it is no good
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setObjectName(u"copyAsCodeDialog"_s);
    setWindowTitle(u"Copy as Code"_s);
    setAccessibleName(u"Copy as Code"_s);
    resize(900, 560);

    _languages->setObjectName(u"codeLanguages"_s);
    _languages->setAccessibleName(u"Language"_s);
    _languages->setFixedWidth(240);
    for (const snippets::Language l : snippets::languages()) _languages->addItem(snippets::name(l));

    _code->setObjectName(u"codeView"_s);
    _code->setAccessibleName(u"Code"_s);
    _code->setReadOnly(true);
    _code->setLineWrapMode(QPlainTextEdit::NoWrap);
    _code->setFont(look::monospaceFont(13));
    // Go is indented with tabs; eight columns each would push it off the view.
    _code->setTabStopDistance(QFontMetricsF(_code->font()).horizontalAdvance(u' ') * 4);
    // Has to follow setReadOnly(), which resets these flags to selection by mouse alone.
    _code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* languageCaption = new QLabel(u"&Language"_s, this);
    // The buddy is what makes the caption's mnemonic move the focus to the list.
    languageCaption->setBuddy(_languages);
    auto* codeCaption = new QLabel(u"C&ode"_s, this);
    codeCaption->setBuddy(_code);
    auto* left = new QVBoxLayout;
    left->addWidget(languageCaption);
    left->addWidget(_languages, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(codeCaption);
    right->addWidget(_code, 1);
    auto* panes = new QHBoxLayout;
    panes->setSpacing(12);
    panes->addLayout(left);
    panes->addLayout(right, 1);

    _copyButton->setObjectName(u"copyCode"_s);
    _copyButton->setDefault(true);
    auto* close = new QPushButton(u"Close"_s, this);
    close->setObjectName(u"copyAsCodeClose"_s);
    // Otherwise Close would become the default button whenever it has the focus; this way Copy
    // remains the default.
    close->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    if (placeholders) {
        auto* note = new QLabel(u"Secrets are written as placeholders."_s, this);
        note->setObjectName(u"codeSecretsNote"_s);
        buttons->addWidget(note);
    }
    buttons->addStretch(1);
    buttons->addWidget(_copyButton);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addLayout(panes, 1);
    layout->addLayout(buttons);

    // A name that fromName() does not recognise selects the first row.
    const std::optional<snippets::Language> stored = snippets::fromName(language);
    const int row = stored ? int(snippets::languages().indexOf(*stored)) : 0;
    _languages->setCurrentRow(row);
    // Called by hand because the signal is not connected yet. Connecting before the row is set
    // would report the opening selection to `remember` as if the user had picked it.
    _show(row);
    connect(_languages, &QListWidget::currentRowChanged, this, [this](int r) {
        _show(r);
        // The row is -1 when nothing is current, and item() would then return null. An empty
        // `remember` is allowed and skipped.
        if (r >= 0 && _remember) _remember(_languages->item(r)->text());
    });
    connect(_copyButton, &QPushButton::clicked, this, &CopyAsCodeDialog::_copy);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    _languages->setFocus();
}

// Reads the view, so for a body with a NUL it can differ from what _copy() puts on the clipboard.
QString CopyAsCodeDialog::snippet() const {
    return _code->toPlainText();
}

// Empty when no row is current.
QString CopyAsCodeDialog::language() const {
    const QListWidgetItem* item = _languages->currentItem();
    return item ? item->text() : QString();
}

// A row outside the list, such as -1, leaves the code already in the view as it is.
void CopyAsCodeDialog::_show(int row) {
    if (row < 0 || row >= snippets::languages().size()) return;
    _code->setPlainText(
        snippets::generate(snippets::languages().at(row), _request, _includeSecrets));
}

void CopyAsCodeDialog::_copy() {
    // The generated text, not the view's: a NUL in a body would not survive the view.
    const int row = _languages->currentRow();
    if (row < 0) return;
    QApplication::clipboard()->setText(
        snippets::generate(snippets::languages().at(row), _request, _includeSecrets));
    // The notice goes on the parent's top-level window, not on this dialog, so it stays visible
    // after the dialog closes. Without a parent the text is still copied, just with no notice.
    if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr)
        ImportNotice::show(window, u"Copied as "_s + language(), {});
}
