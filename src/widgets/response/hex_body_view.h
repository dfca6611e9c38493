#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFont>
#include <QStringList>

// Raw bytes as a hex dump: offset, sixteen bytes, their ASCII. Only the rows on screen are
// formatted and painted, so a body of any size shows at once. Read-only; Ctrl+C copies the
// rows on screen as text.
class HexBodyView final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HexBodyView)

public:
    static constexpr int kBytesPerRow = 16;

    explicit HexBodyView(QWidget* parent = nullptr);
    ~HexBodyView() override;

    // Shares `bytes`; showing the buffer already shown does nothing.
    void setBytes(const QByteArray& bytes);
    [[nodiscard]] const QByteArray& bytes() const { return _bytes; }

    // "00000010  89 50 4e 47 0d 0a 1a 0a  00 00 00 0d 49 48 44 52  |.PNG........IHDR|"
    [[nodiscard]] static QString formatRow(const QByteArray& bytes, qint64 row);
    [[nodiscard]] qint64 rowCount() const;
    [[nodiscard]] QStringList visibleRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] std::pair<qint64, qint64> _visibleRange() const;
    void _updateScrollRange();

    QByteArray _bytes;
    QFont _font;
    int _lineHeight = 17;
    qreal _baseline = 13;
};
