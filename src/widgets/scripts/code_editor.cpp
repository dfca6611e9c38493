/*
 * A plain-text editor draws its own line numbers and one error mark, and colours JavaScript with
 * regular expressions. A child widget fills the left viewport margin and hands its paint events
 * back to the editor, which knows the block geometry; scrolling and repaints of the text reach it
 * through updateRequest. The marked line drives the background, the red line number and the
 * tooltip together, and an edit of the document clears it.
 */
#include "widgets/scripts/code_editor.h"

#include "look/fonts.h"
#include "look/palette.h"

#include <QHelpEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

class Gutter final : public QWidget {
public:
    explicit Gutter(CodeEditor* editor) : QWidget(editor), _editor(editor) {}
    QSize sizeHint() const override { return {_editor->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { _editor->paintGutter(event); }

private:
    CodeEditor* _editor;
};

// Colours by a small JavaScript grammar, one block at a time; a block comment that runs
// on is carried to the next block through the block state.
class JsHighlighter final : public QSyntaxHighlighter {
public:
    explicit JsHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {
        _keyword.setForeground(QColor(0x7C, 0x3A, 0xED));
        _keyword.setFontWeight(QFont::Bold);
        _string.setForeground(QColor(0x05, 0x96, 0x69));
        _number.setForeground(QColor(0xD9, 0x77, 0x06));
        _comment.setForeground(QColor(0x6B, 0x72, 0x80));
        _comment.setFontItalic(true);
    }

protected:
    void highlightBlock(const QString& text) override {
        static const QRegularExpression keywords(
            uR"(\b(var|let|const|function|return|if|else|for|while|do|break|continue|new|typeof|instanceof|in|of|try|catch|finally|throw|switch|case|default|true|false|null|undefined|this|class|extends|async|await|delete|void)\b)"_s);
        static const QRegularExpression numbers(uR"(\b\d+(\.\d+)?\b)"_s);
        static const QRegularExpression strings(
            uR"('(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*"|`(?:[^`\\]|\\.)*`)"_s);
        static const QRegularExpression lineComment(u"//[^\n]*"_s);
        auto paint = [&](const QRegularExpression& re, const QTextCharFormat& format) {
            for (auto it = re.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), format);
            }
        };
        // Later passes overwrite the format of earlier ones, so the order matters: in the literal
        // 'return 42' the keyword and number colours give way to the string colour.
        paint(keywords, _keyword);
        paint(numbers, _number);
        paint(strings, _string);
        paint(lineComment, _comment);
        // State 0 comes first and only an unclosed block comment raises it to 1. When a block's
        // state changes, QSyntaxHighlighter goes on to the next block, so opening or closing a
        // comment recolours the lines below.
        setCurrentBlockState(0);
        qsizetype start = previousBlockState() == 1 ? 0 : text.indexOf(u"/*");
        while (start >= 0) {
            const qsizetype end = text.indexOf(u"*/", start);
            const qsizetype length = end < 0 ? text.size() - start : end - start + 2;
            if (end < 0) setCurrentBlockState(1);
            setFormat(int(start), int(length), _comment);
            start = end < 0 ? -1 : text.indexOf(u"/*", start + length);
        }
    }

private:
    QTextCharFormat _keyword, _string, _number, _comment;
};

}  // namespace

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent), _gutter(new Gutter(this)) {
    setFont(look::monospaceFont(13));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    new JsHighlighter(document());
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::_updateGutter);
    // An edit makes the marked error stale.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if ((removed || added) && _errorLine) markError(0);
    });
    // No blockCountChanged has fired yet, so the first margin is set by hand, after setFont
    // because the width is measured in that font.
    setViewportMargins(gutterWidth(), 0, 0, 0);
}

int CodeEditor::gutterWidth() const {
    int digits = 2;
    for (int max = qMax(1, blockCount()); max >= 100; max /= 10) ++digits;
    return 12 + fontMetrics().horizontalAdvance(u'9') * digits;
}

void CodeEditor::markError(int line, const QString& message) {
    _errorLine = line;
    _errorMessage = message;
    _applyMark();
    _gutter->update();
}

void CodeEditor::_applyMark() {
    QList<QTextEdit::ExtraSelection> marks;
    if (_errorLine > 0 && _errorLine <= blockCount()) {
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(QColor(0xFE, 0xE2, 0xE2));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(QColor::fromRgba(look::kAlertRed));
        mark.cursor = QTextCursor(document()->findBlockByNumber(_errorLine - 1));
        mark.cursor.clearSelection();
        marks.append(mark);
    }
    setExtraSelections(marks);
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    _gutter->setGeometry(QRect(r.left(), r.top(), gutterWidth(), r.height()));
}

bool CodeEditor::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && _errorLine > 0) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The event position is relative to the editor, while cursorForPosition expects viewport
        // coordinates, which begin right of the gutter.
        const QTextBlock block = cursorForPosition(viewport()->mapFrom(this, help->pos())).block();
        if (block.blockNumber() + 1 == _errorLine) {
            QToolTip::showText(help->globalPos(), _errorMessage, this);
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void CodeEditor::_updateGutter(const QRect& rect, int dy) {
    // A non-zero dy is a vertical scroll: the gutter's pixels move along with the text and only
    // the uncovered strip needs painting.
    if (dy) {
        _gutter->scroll(0, dy);
    } else {
        _gutter->update(0, rect.y(), _gutter->width(), rect.height());
    }
}

void CodeEditor::paintGutter(QPaintEvent* event) {
    QPainter p(_gutter);
    p.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    QTextBlock block = firstVisibleBlock();
    // Block geometry is in document coordinates; contentOffset() moves it to the viewport's, so
    // each number lines up with its text.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            const int line = block.blockNumber() + 1;
            p.setPen(line == _errorLine ? QColor::fromRgba(look::kAlertRed)
                                        : palette().color(QPalette::PlaceholderText));
            p.drawText(0, top, _gutter->width() - 6, fontMetrics().height(), Qt::AlignRight,
                       QString::number(line));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
    }
}
