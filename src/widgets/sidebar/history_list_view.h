#pragma once

#include <QListView>

// The list of the history pane. A click on a tile (press and release on the same tile)
// or Enter on the current tile emits `tileClicked`; the tile under a held press is shown
// pressed.
class HistoryListView final : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryListView)

public:
    explicit HistoryListView(QWidget* parent = nullptr);

    // The row under a held press, or -1.
    [[nodiscard]] int pressedRow() const { return _pressedRow; }

Q_SIGNALS:
    void tileClicked(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] bool _isTile(const QModelIndex& index) const;
    void _setPressedRow(int row);

    int _pressedRow = -1;
};
