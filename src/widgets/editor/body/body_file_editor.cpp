/*
 * Shows the active request's body file with its size and content type, and passes the user's
 * changes on to the provider. The button and the type field only write to the provider. Its
 * activeTabChanged and tabChanged signals lead back to reload(), which fills the widgets from the
 * request. The constructor ends with a reload() of its own, so the first drawing takes the same
 * path as later ones.
 */
#include "widgets/editor/body/body_file_editor.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "providers/request_provider.h"
#include "widgets/common/field_limits.h"
#include "widgets/common/text_color.h"
#include "widgets/editor/body/choose_file.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

BodyFileEditor::BodyFileEditor(RequestProvider& provider, QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _path(new QLabel(this)),
      _size(new QLabel(this)),
      _choose(new QPushButton(u"Choose File\u2026"_s, this)),
      _contentType(new QLineEdit(this)) {
    setObjectName(u"bodyFileEditor"_s);
    setAccessibleName(u"Binary file"_s);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);

    auto* fileCaption = new QLabel(u"File:"_s, this);
    fileCaption->setFont(look::uiFont(12, QFont::Bold));
    grid->addWidget(fileCaption, 0, 0);
    _path->setObjectName(u"bodyFilePath"_s);
    _path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _path->setFont(look::monospaceFont(12));
    grid->addWidget(_path, 0, 1);
    _size->setObjectName(u"bodyFileSize"_s);
    setTextColor(_size, QColor::fromRgba(look::kCaption));
    grid->addWidget(_size, 0, 2);
    _choose->setObjectName(u"chooseBodyFile"_s);
    _choose->setAccessibleName(u"Choose file"_s);
    _choose->setAutoDefault(false);
    grid->addWidget(_choose, 0, 3);

    auto* typeCaption = new QLabel(u"Content type:"_s, this);
    typeCaption->setFont(look::uiFont(12, QFont::Bold));
    grid->addWidget(typeCaption, 1, 0);
    _contentType->setObjectName(u"bodyFileContentType"_s);
    _contentType->setMaxLength(kNoLengthLimit);
    _contentType->setAccessibleName(u"File content type"_s);
    _contentType->setPlaceholderText(u"none"_s);
    typeCaption->setBuddy(_contentType);
    grid->addWidget(_contentType, 1, 1, 1, 3);
    auto* hint = new QLabel(u"The file is read from disk when the request is sent."_s, this);
    setTextColor(hint, QColor::fromRgba(look::kCaption));
    grid->addWidget(hint, 2, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    // The path label and size are not touched here: they are drawn in reload() from what the
    // provider then holds.
    connect(_choose, &QPushButton::clicked, this, [this] {
        body_files::chooseFile(this, u"Choose the file to send"_s, [this](const QString& path) {
            _provider.chooseBodyFile(path, body_files::guessedType(path));
        });
    });
    connect(_contentType, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!_isUpdating) _provider.updateBodyContentType(text);
    });
    connect(&_provider, &RequestProvider::activeTabChanged, this, &BodyFileEditor::reload);
    // Changes to background tabs are passed over, since the widgets show only the active one.
    // Either of the two bits is enough; a change that carries neither causes no disk lookup.
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                if (id == _provider.activeTabId() &&
                    (fields & (TabFields(TabField::bodyParts) | TabField::bodyContentType)))
                    reload();
            });
    reload();
}

BodyFileEditor::~BodyFileEditor() = default;

void BodyFileEditor::reload() {
    _isUpdating = true;
    const RequestModel& request = _provider.request();
    // A request without a file and one with an empty path look the same from here on: "No file
    // chosen" and a blank size.
    const QString path = request.bodyFile.value_or(QString());
    _path->setText(path.isEmpty() ? u"No file chosen"_s : path);
    _path->setAccessibleName(u"Body file: "_s + _path->text());
    // The disk is asked at each reload, so the size is that of this moment and not of the moment
    // of choosing. A folder or a deleted file shows "not found", while its path stays visible.
    const QFileInfo info(path);
    _size->setText(path.isEmpty()  ? QString()
                   : info.isFile() ? body_files::sizeText(info.size())
                                   : u"not found"_s);
    // setText moves the cursor to the end, so equal text is left alone; a reload while the user
    // types mid-word would otherwise make the cursor jump.
    if (_contentType->text() != request.bodyContentType)
        _contentType->setText(request.bodyContentType);
    _isUpdating = false;
}
