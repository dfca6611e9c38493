/*
 * Exposes the body view to assistive tools as read-only, multi-line text. `install` registers a
 * factory with Qt, which then builds one of these adapters when a view is asked about. The adapter
 * keeps no text or selection of its own: each call reads the view or passes a change on to it.
 * Offsets are byte positions in the UTF-8 body, not character counts, and are capped at `INT_MAX`
 * because Qt's interface uses `int`. The text queries all rest on `_pieceAt`, which finds the
 * character, word or line around an offset.
 */
#include "widgets/response/body_view_accessible.h"

#include "widgets/response/json_body_view.h"

#include <QAccessible>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// True for the second and later bytes of a UTF-8 character, whose top bits are 10: 0xA9 gives
// 0x80, while "a" (0x61) gives 0x40.
bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Bytes from 0x80 up count as word bytes, so a word never breaks inside a multi-byte character.
// The unsigned cast matters because a plain `char` may be negative there.
bool isWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') ||
           (u >= 'A' && u <= 'Z') || u == '_';
}

// The name comparison is what justifies the cast, so renaming the class or moving it into a
// namespace means changing this string too. A null result lets Qt try its other factories.
QAccessibleInterface* bodyViewFactory(const QString& className, QObject* object) {
    if (object && className == QLatin1StringView("JsonBodyView"))
        return new BodyViewAccessible(static_cast<JsonBodyView*>(object));
    return nullptr;
}

}  // namespace

void BodyViewAccessible::install() {
    // A local static is initialised once, so repeated calls register a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(bodyViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

BodyViewAccessible::BodyViewAccessible(JsonBodyView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

JsonBodyView* BodyViewAccessible::_view() const {
    return static_cast<JsonBodyView*>(widget());
}

void* BodyViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast comes before the conversion to `void*`, because the text interface is a separate
    // base and may lie at another address than `this`.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State BodyViewAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

// There is one selection at most, so any index but 0 reports an empty range at 0.
void BodyViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0) return;
    const auto [first, second] = _view()->selection();
    *startOffset = int(std::min<qint64>(first, INT_MAX));
    *endOffset = int(std::min<qint64>(second, INT_MAX));
}

int BodyViewAccessible::selectionCount() const {
    const auto [first, second] = _view()->selection();
    // Equal ends are a bare cursor, not a selection.
    return first == second ? 0 : 1;
}

// Replaces the current selection, as the view holds only one; `setSelection` ignores its index for
// the same reason.
void BodyViewAccessible::addSelection(int startOffset, int endOffset) {
    _view()->setSelection(startOffset, endOffset);
}

void BodyViewAccessible::removeSelection(int) {
    // Collapses onto the second end, the one `cursorPosition` reports, so the cursor stays where
    // it was.
    const qint64 at = _view()->selection().second;
    _view()->setSelection(at, at);
}

void BodyViewAccessible::setSelection(int, int startOffset, int endOffset) {
    _view()->setSelection(startOffset, endOffset);
}

int BodyViewAccessible::cursorPosition() const {
    return int(std::min<qint64>(_view()->selection().second, INT_MAX));
}

void BodyViewAccessible::setCursorPosition(int position) {
    _view()->setSelection(position, position);
}

// Widens the range to whole characters. With "é" stored as C3 A9, asking for bytes 1 to 2 moves
// the start back to 0, and asking for 0 to 1 moves the end on to 2; both return "é".
QString BodyViewAccessible::text(int startOffset, int endOffset) const {
    const QByteArray& body = _view()->body();
    int start = std::clamp(startOffset, 0, int(std::min<qsizetype>(body.size(), INT_MAX)));
    int end = std::clamp(endOffset, start, int(std::min<qsizetype>(body.size(), INT_MAX)));
    // Whole characters only.
    while (start > 0 && isContinuation(body.at(start))) --start;
    while (end < body.size() && isContinuation(body.at(end))) ++end;
    return QString::fromUtf8(body.constData() + start, end - start);
}

// Returns a half-open byte range around `offset`. An offset outside the body is pulled to its
// nearest byte, and an empty body gives 0, 0. In any other case the range holds at least one byte,
// so stepping from piece to piece moves forward.
std::pair<int, int> BodyViewAccessible::_pieceAt(int offset,
                                                 QAccessible::TextBoundaryType boundary) const {
    const QByteArray& body = _view()->body();
    const int size = int(std::min<qsizetype>(body.size(), INT_MAX));
    if (size == 0) return {0, 0};
    const int at = std::clamp(offset, 0, size - 1);
    switch (boundary) {
        case QAccessible::NoBoundary:
            return {0, size};
        case QAccessible::CharBoundary: {
            int start = at;
            while (start > 0 && isContinuation(body.at(start))) --start;
            int end = start + 1;
            while (end < size && isContinuation(body.at(end))) ++end;
            return {start, end};
        }
        case QAccessible::WordBoundary: {
            // A space or punctuation mark is a piece by itself: in "ab cd", offset 1 gives 0 to 2
            // and offset 2 gives 2 to 3.
            if (!isWordByte(body.at(at))) return _pieceAt(at, QAccessible::CharBoundary);
            int start = at;
            while (start > 0 && isWordByte(body.at(start - 1))) --start;
            int end = at;
            while (end < size && isWordByte(body.at(end))) ++end;
            return {start, end};
        }
        // Sentences and paragraphs are treated as lines.
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary:
        case QAccessible::LineBoundary:
            break;
    }
    // A line and its line feed; found by looking only at the line itself.
    const char* data = body.constData();
    int start = at;
    while (start > 0 && data[start - 1] != '\n') --start;
    // The search starts at the offset itself, so a line feed belongs to the line it ends. In
    // "ab\ncd", offset 2 gives 0 to 3 and offset 3 gives 3 to 5.
    const void* feed = std::memchr(data + at, '\n', std::size_t(size - at));
    const int end = feed ? int(static_cast<const char*>(feed) - data) + 1 : size;
    return {start, end};
}

QString BodyViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
    const auto [start, end] = _pieceAt(offset, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString BodyViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    // The byte just before the current piece lies in the previous one, so looking there yields it.
    // In "ab cd" by words, offset 3 starts at 3, and byte 2 gives the space.
    const int start = _pieceAt(offset, boundaryType).first;
    if (start <= 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString BodyViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    // The end of the current piece is the first byte of the next; at the end of the body there is
    // none, and the range is empty.
    const int end = _pieceAt(offset, boundaryType).second;
    if (end >= characterCount()) {
        *startOffset = *endOffset = characterCount();
        return {};
    }
    return textAtOffset(end, boundaryType, startOffset, endOffset);
}

int BodyViewAccessible::characterCount() const {
    return int(std::min<qsizetype>(_view()->body().size(), INT_MAX));
}

QRect BodyViewAccessible::characterRect(int offset) const {
    const qint64 row = _view()->rowOfByte(offset);
    // A negative row means there is nothing to locate, and a null rectangle says so.
    if (row < 0) return {};
    const QRect cell = _view()->cellRect(row, 0);
    // Accessibility clients work in screen coordinates, the view in those of its viewport;
    // `offsetAtPoint` converts the opposite way.
    return QRect(_view()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

int BodyViewAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint inside = _view()->viewport()->mapFromGlobal(point);
    return int(std::min<qint64>(_view()->byteAt(inside), INT_MAX));
}

void BodyViewAccessible::scrollToSubstring(int startIndex, int) {
    _view()->revealByte(startIndex);
}

QString BodyViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}
