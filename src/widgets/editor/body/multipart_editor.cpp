/*
 * Shows the active request's multipart parts as editable rows and sends changes back as a complete
 * list. Data comes in through reload, which creates one row per stored part with _appendRow; it
 * goes out through _write, which collects the widgets with _partsFromRows. A provider signal
 * caused by such a write comes back here, finds equal lists and stops, which ends the loop. _rows
 * and the layout hold the same rows in the same order, and the handlers find their row by its line
 * widget, not by an index that removals would shift.
 */
#include "widgets/editor/body/multipart_editor.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "providers/request_provider.h"
#include "widgets/common/field_limits.h"
#include "widgets/common/text_color.h"
#include "widgets/editor/body/choose_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MultipartEditor::MultipartEditor(RequestProvider& provider, QWidget* parent)
    : QWidget(parent), _provider(provider), _add(new QPushButton(u"Add Part"_s, this)) {
    setObjectName(u"multipartEditor"_s);
    setAccessibleName(u"Multipart parts"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    _rowsLayout = new QVBoxLayout(host);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(6);
    // The stretch stays the last item of the layout; it keeps the rows at the top, and _appendRow
    // counts on it when it picks the insert position.
    _rowsLayout->addStretch(1);
    scroll->setWidget(host);
    column->addWidget(scroll, 1);

    _add->setObjectName(u"addPart"_s);
    _add->setAccessibleName(u"Add Part"_s);
    _add->setAutoDefault(false);
    auto* addLine = new QHBoxLayout;
    addLine->addWidget(_add);
    addLine->addStretch(1);
    column->addLayout(addLine);
    // The new row exists only on screen at first: _appendRow does not write, so the provider
    // learns of the part with the next edit of any row.
    connect(_add, &QPushButton::clicked, this, [this] {
        _appendRow({});
        _rows.last().name->setFocus(Qt::OtherFocusReason);
    });

    connect(&_provider, &RequestProvider::activeTabChanged, this, &MultipartEditor::reload);
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                // Changes to background tabs or to other fields are dropped here, before the
                // costlier comparison of all parts.
                if (id != _provider.activeTabId() || !(fields & TabField::bodyParts)) return;
                // Our own writes leave the rows as they are.
                if (_provider.request().multipartParts != _partsFromRows()) reload();
            });
    reload();
}

MultipartEditor::~MultipartEditor() = default;

// The old rows are hidden at once because deleteLater leaves them in the layout until control
// returns to the event loop; visible, they would show beside the new ones. _isUpdating stays set
// throughout, so a half-built list is not written.
void MultipartEditor::reload() {
    _isUpdating = true;
    for (const Row& row : _rows) row.line->deleteLater();
    for (const Row& row : _rows) row.line->hide();
    _rows.clear();
    for (const MultipartPart& part : _provider.request().multipartParts) _appendRow(part);
    _lastTabId = _provider.activeTabId();
    _isUpdating = false;
}

void MultipartEditor::_appendRow(const MultipartPart& part) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The initialisers follow the order in which Row declares its fields. Every widget has line as
    // its parent, so deleting line removes the whole row.
    Row row{line,
            new QCheckBox(line),
            new QLineEdit(part.name, line),
            new QComboBox(line),
            new QLineEdit(part.value, line),
            new QToolButton(line),
            new QLineEdit(part.contentType, line)};
    for (QLineEdit* field : {row.name, row.value, row.contentType})
        field->setMaxLength(kNoLengthLimit);
    row.enabled->setChecked(part.enabled);
    row.enabled->setAccessibleName(u"Enabled"_s);
    row.enabled->setToolTip(u"Send this part"_s);
    row.name->setPlaceholderText(u"Name"_s);
    row.name->setAccessibleName(u"Part name"_s);
    row.kind->addItems({u"Text"_s, u"File"_s});
    // Index 0 is Text and 1 is File; _showKind and _partsFromRows rely on the same order of items.
    row.kind->setCurrentIndex(part.isFile ? 1 : 0);
    row.kind->setAccessibleName(u"Part kind"_s);
    row.value->setAccessibleName(u"Part value"_s);
    row.choose->setText(u"Choose\u2026"_s);
    row.choose->setAccessibleName(u"Choose file for the part"_s);
    row.contentType->setPlaceholderText(u"Content type (auto)"_s);
    row.contentType->setAccessibleName(u"Part content type"_s);
    auto* remove = new QToolButton(line);
    remove->setText(u"\u00D7"_s);
    remove->setAccessibleName(u"Remove part"_s);
    remove->setAutoRaise(true);
    layout->addWidget(row.enabled);
    layout->addWidget(row.name, 2);
    layout->addWidget(row.kind);
    layout->addWidget(row.value, 4);
    layout->addWidget(row.choose);
    layout->addWidget(row.contentType, 2);
    layout->addWidget(remove);
    // Inserts before the trailing stretch: with two rows the layout counts 3 items, so the new
    // line goes to index 2.
    _rowsLayout->insertWidget(_rowsLayout->count() - 1, line);
    // At once rather than with the next layout pass, so the new row can take the focus.
    line->show();
    _rows.append(row);
    _showKind(row);

    // Connected only after the initial values are set, so filling a row does not count as an edit.
    // textEdited, unlike textChanged, stays silent on setText.
    connect(row.enabled, &QCheckBox::toggled, this, &MultipartEditor::_write);
    connect(row.name, &QLineEdit::textEdited, this, &MultipartEditor::_write);
    connect(row.value, &QLineEdit::textEdited, this, &MultipartEditor::_write);
    connect(row.contentType, &QLineEdit::textEdited, this, &MultipartEditor::_write);
    connect(row.kind, &QComboBox::activated, this, [this, line] {
        for (const Row& r : _rows)
            if (r.line == line) _showKind(r);
        _write();
    });
    connect(row.choose, &QToolButton::clicked, this, [this, line] {
        body_files::chooseFile(this, u"Choose the file for the part"_s,
                               [this, line](const QString& path) {
                                   // The row is looked up again when the path arrives; if it was
                                   // removed meanwhile, nothing matches and the path is dropped.
                                   // setText emits no textEdited, hence the explicit _write.
                                   for (const Row& r : _rows) {
                                       if (r.line != line) continue;
                                       r.value->setText(path);
                                       _write();
                                   }
                               });
    });
    connect(remove, &QToolButton::clicked, this, [this, line] { _removeRow(line); });
}

void MultipartEditor::_showKind(const Row& row) {
    const bool file = row.kind->currentIndex() == 1;
    row.choose->setVisible(file);
    row.value->setPlaceholderText(file ? u"Path of the file"_s : u"Value"_s);
}

// Runs inside the clicked signal of a button that is a child of line, so line may only be deleted
// later. The row leaves _rows before _write, which would otherwise still send its part.
void MultipartEditor::_removeRow(QWidget* line) {
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        if (_rows.at(i).line != line) continue;
        _rows.removeAt(i);
        line->hide();
        line->deleteLater();
        _write();
        return;
    }
}

// Parts come out in row order, and rows that are switched off are included with enabled false.
MultipartParts MultipartEditor::_partsFromRows() const {
    MultipartParts parts;
    for (const Row& row : _rows) {
        parts.append({.name = row.name->text(),
                      .isFile = row.kind->currentIndex() == 1,
                      .value = row.value->text(),
                      .contentType = row.contentType->text(),
                      .enabled = row.enabled->isChecked()});
    }
    return parts;
}

// During reload _rows may hold, say, one of three parts; writing then would replace the stored
// list with that fragment.
void MultipartEditor::_write() {
    if (_isUpdating) return;
    _provider.updateMultipartParts(_partsFromRows());
}
