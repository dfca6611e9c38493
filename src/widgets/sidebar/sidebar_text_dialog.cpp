#include "widgets/sidebar/sidebar_text_dialog.h"
#include "widgets/common/field_limits.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SidebarTextDialog::SidebarTextDialog(const Options& options, QWidget* parent)
    : QDialog(parent), _field(new QLineEdit(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(options.title);
    setMinimumWidth(340);

    _field->setMaxLength(kNoLengthLimit);
    _field->setText(options.text);
    _field->setPlaceholderText(options.hint);
    _field->setAccessibleName(options.hint);

    auto* cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setFlat(true);
    auto* confirm = new QPushButton(options.confirmLabel, this);
    confirm->setProperty("variant", u"filled"_s);
    confirm->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &SidebarTextDialog::_confirm);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(20);
    layout->addWidget(_field);
    layout->addLayout(buttons);

    if (options.focusField) {
        _field->setFocus();
    } else {
        // The dialog itself holds the focus, so opening it does not pass it to the field.
        setFocusPolicy(Qt::StrongFocus);
        setFocus();
    }
}

void SidebarTextDialog::setVisible(bool visible) {
    QDialog::setVisible(visible);
    // Showing a dialog hands its field the focus as if by Tab, which selects the text; the
    // user's first key should add to the name rather than replace it.
    if (visible) {
        _field->deselect();
        _field->end(false);
    }
}

void SidebarTextDialog::_confirm() {
    const QString text = _field->text();
    if (text.isEmpty()) return;
    Q_EMIT confirmed(text);
    accept();
}
