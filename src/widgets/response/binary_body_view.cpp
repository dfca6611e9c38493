/*
 * Shows a body either as a decoded picture or as hex, under a caption with a save button.
 * `setBody` lets `pictureOf` decide: a null image means hex, anything else goes to the picture
 * page. The page not in use is emptied each time, so it does not hold on to an earlier body.
 * Saving is only signalled, and whoever owns the view does the writing.
 */
#include "widgets/response/binary_body_view.h"

#include "look/palette.h"
#include "text/body_kind.h"
#include "widgets/response/hex_body_view.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Past this a picture is not decoded on the window's thread: it shows as bytes.
constexpr qsizetype kMaxPictureBytes = 64 << 20;

}  // namespace

BinaryBodyView::BinaryBodyView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 6, 8, 6);
    _caption = new QLabel(this);
    _caption->setObjectName(u"responseBinaryCaption"_s);
    // The caption contains the content type received with the body, so it is shown literally
    // instead of being read as rich text.
    _caption->setTextFormat(Qt::PlainText);
    _caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* save = new QPushButton(u"Save body as\u2026"_s, this);
    save->setObjectName(u"responseBinarySave"_s);
    connect(save, &QPushButton::clicked, this, &BinaryBodyView::saveRequested);
    top->addWidget(_caption, 1);
    top->addWidget(save);
    column->addLayout(top);

    _stack = new QStackedWidget(this);
    _hex = new HexBodyView(_stack);
    _hex->setObjectName(u"responseHex"_s);
    _stack->addWidget(_hex);
    _pictureArea = new QScrollArea(_stack);
    _pictureArea->setObjectName(u"responsePictureArea"_s);
    _pictureArea->setAlignment(Qt::AlignCenter);
    _pictureArea->setFrameShape(QFrame::NoFrame);
    _picture = new QLabel;
    _picture->setObjectName(u"responsePicture"_s);
    _picture->setAccessibleName(u"Response picture"_s);
    // The scroll area takes ownership of the label, which is why it was created without a parent.
    _pictureArea->setWidget(_picture);
    _stack->addWidget(_pictureArea);
    column->addWidget(_stack, 1);
}

BinaryBodyView::~BinaryBodyView() = default;

// Needs both an image type and readable bytes. The limit is inclusive: a body of exactly
// 67,108,864 bytes is still decoded, one byte more is not.
QImage BinaryBodyView::pictureOf(const QByteArray& raw, const QByteArray& contentType) {
    const QByteArray type = body_kind::mediaType(contentType);
    if (!type.startsWith("image/") || raw.isEmpty() || raw.size() > kMaxPictureBytes) return {};
    QByteArray data = raw;  // shared; QBuffer only reads it
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The bytes choose the decoder, so a PNG sent as `image/jpeg` still shows. When nothing can
    // read them, `read` returns a null image and the caller falls back to hex.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

void BinaryBodyView::setBody(const QByteArray& raw, const QByteArray& contentType) {
    // Compares the address and size, not the contents, which costs the same for any body. `_raw`
    // shares the buffer and keeps it alive, so its address cannot be reused by another body
    // meanwhile. An empty body skips this shortcut.
    if (raw.constData() == _raw.constData() && raw.size() == _raw.size() && !raw.isEmpty()) return;
    _raw = raw;
    const QString type =
        contentType.isEmpty() ? u"no content type"_s : QString::fromLatin1(contentType);
    const QImage picture = pictureOf(raw, contentType);
    if (!picture.isNull()) {
        _hex->setBytes(QByteArray());
        _picture->setPixmap(QPixmap::fromImage(picture));
        // The scroll area does not resize its widget by default, so the label must take the
        // pixmap's size itself for scrolling to work.
        _picture->adjustSize();
        _caption->setText(u"Image, %1 \u00D7 %2 px, %3 bytes, %4"_s.arg(picture.width())
                              .arg(picture.height())
                              .arg(raw.size())
                              .arg(type));
        _stack->setCurrentWidget(_pictureArea);
        return;
    }
    _picture->clear();
    _hex->setBytes(raw);
    // The type is inserted last, so a "%1" inside it is not taken for a placeholder.
    _caption->setText(u"Binary body, %1 bytes, %2"_s.arg(raw.size()).arg(type));
    _stack->setCurrentWidget(_hex);
}

bool BinaryBodyView::showsPicture() const {
    return _stack->currentWidget() == _pictureArea;
}

QString BinaryBodyView::caption() const {
    return _caption->text();
}
