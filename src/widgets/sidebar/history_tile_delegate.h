#pragma once

#include <QStyledItemDelegate>

// Paints the history pane's rows: a day heading (small, bold, grey), or a tile with the
// method in a fixed 40-pixel column, the URL on one line shortened host first (elideUrl;
// its whole text in a tooltip), and the status, green for 2xx and red otherwise, when the
// entry has one. A tile shows a rounded hover and press effect.
class HistoryTileDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryTileDelegate)

public:
    static constexpr int kHeadingHeight = 30;
    static constexpr int kTileHeight = 36;
    static constexpr int kMethodColumnWidth = 40;

    explicit HistoryTileDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The URL as a tile of `option` shows it.
    [[nodiscard]] static QString shownUrl(const QStyleOptionViewItem& option,
                                          const QModelIndex& index);

private:
    [[nodiscard]] static QColor _getMethodColor(const QString& method);
    // The room the URL has in a tile, between the method column and the status.
    [[nodiscard]] static int _urlWidth(const QStyleOptionViewItem& option,
                                       const QModelIndex& index);
};
