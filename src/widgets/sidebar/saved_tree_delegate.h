#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Paints one row of the saved tree: the indentation, the fold arrow of a folder (a blank
// of the same width for a request, so labels line up), and the label with the amber
// folder icon or the coloured method, the name, and the active entry's highlight. The
// view asks it where the arrow and the label lie, so clicks and painting agree.
class SavedTreeDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SavedTreeDelegate)

public:
    static constexpr int kRowHeight = 32;
    static constexpr int kDropZoneHeight = 30;
    static constexpr int kIndentPerLevel = 16;
    static constexpr int kArrowWidth = 20;

    explicit SavedTreeDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

    // Parts of an entry's row at `depth`, given the row's rectangle in the view.
    [[nodiscard]] static QRect contentRect(const QRect& rowRect);
    [[nodiscard]] static QRect arrowRect(const QRect& rowRect, int depth);
    [[nodiscard]] static QRect labelRect(const QRect& rowRect, int depth);

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    // The room the name has after the fold arrow and the folder icon or method.
    [[nodiscard]] static int _nameWidth(const QStyleOptionViewItem& option,
                                        const QModelIndex& index);
    [[nodiscard]] static QColor _getMethodColor(const QString& method);
};
