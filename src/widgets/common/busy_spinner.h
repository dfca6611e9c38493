#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// An indeterminate busy indicator: an arc spinning round a circle. It animates only while
// it is shown.
class BusySpinner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusySpinner)

public:
    static constexpr int kDiameter = 36;
    static constexpr int kStroke = 4;

    explicit BusySpinner(QColor color, QWidget* parent = nullptr);
    // A smaller (or larger) one: `diameter` across, its arc `stroke` wide.
    BusySpinner(QColor color, int diameter, int stroke, QWidget* parent = nullptr);
    ~BusySpinner() override;

    [[nodiscard]] bool isSpinning() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor _color;
    int _diameter = kDiameter;
    int _stroke = kStroke;
    QVariantAnimation* _turn;
};
