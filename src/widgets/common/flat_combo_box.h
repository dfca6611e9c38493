#pragma once

#include <QColor>
#include <QComboBox>

// A drop-down drawn as its text and a small downward arrow, with an optional underline,
// on whatever lies behind it. Used where the editor wants a compact selector coloured by
// its value (the method, the content type, the auth type). The popup list is the stock one.
//
// With no current entry (index -1) it shows placeholderText(): the editor uses this for a
// stored value that is none of the offered entries.
class FlatComboBox final : public QComboBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlatComboBox)

public:
    explicit FlatComboBox(QWidget* parent = nullptr);

    // An invalid colour means the palette's text colour.
    void setTextColor(const QColor& color);
    [[nodiscard]] QColor textColor() const;
    // An invalid colour (the default) draws no underline.
    void setUnderlineColor(const QColor& color);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QColor _textColor;
    QColor _underlineColor;
    bool _hovered = false;
    bool _keyboardFocus = false;  // a focus ring only when reached from the keyboard
};
