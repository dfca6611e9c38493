#pragma once

#include <QAccessibleWidget>

class JsonBodyView;

// What assistive technology reads of a response body: its text, through the accessible
// text interface, a line or a word at a time as asked. Offsets count the body's bytes
// (they are characters for the ASCII that makes up nearly every body), and nothing here
// ever turns the whole of a 100 MB body into one string unless the whole is asked for.
class BodyViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit BodyViewAccessible(JsonBodyView* view);

    // Installs the factory that hands every body view this interface; once per process,
    // cheap to call again.
    static void install();

    [[nodiscard]] void* interface_cast(QAccessible::InterfaceType type) override;
    [[nodiscard]] QAccessible::State state() const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    [[nodiscard]] int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    [[nodiscard]] int cursorPosition() const override;
    void setCursorPosition(int position) override;
    [[nodiscard]] QString text(int startOffset, int endOffset) const override;
    [[nodiscard]] QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int* startOffset, int* endOffset) const override;
    [[nodiscard]] QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int* startOffset, int* endOffset) const override;
    [[nodiscard]] QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                       int* startOffset, int* endOffset) const override;
    [[nodiscard]] int characterCount() const override;
    [[nodiscard]] QRect characterRect(int offset) const override;
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    [[nodiscard]] QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    [[nodiscard]] JsonBodyView* _view() const;
    // The piece of the body around `offset` that `boundary` names: [start, end) bytes.
    [[nodiscard]] std::pair<int, int> _pieceAt(int offset,
                                               QAccessible::TextBoundaryType boundary) const;
};
