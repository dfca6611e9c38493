#pragma once

#include "text/pretty_json.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFont>
#include <QStringList>

#include <memory>
#include <vector>

// A JSON body indented by two spaces, in the body view's Dracula colours, formatted only
// where it is on screen (pretty_json): the first screenful is read straight from the start
// of the bytes, the line index grows on a thread, and no formatted copy of the body is
// ever held. Lines are not wrapped: a line wider than the view scrolls sideways.
// Read-only; Ctrl+C and the context menu's Copy all put the whole body on the clipboard,
// formatted (a moment later: it is formatted on a pool thread).
class PrettyJsonView final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrettyJsonView)

public:
    explicit PrettyJsonView(QWidget* parent = nullptr);
    ~PrettyJsonView() override;

    // Shares `body`; the buffer already shown does nothing.
    void setBody(const QByteArray& body);
    [[nodiscard]] const QByteArray& body() const { return _body; }

    [[nodiscard]] bool isIndexing() const { return !_complete; }
    [[nodiscard]] qint64 lineCount() const { return _lines; }
    // The lines on screen, as shown.
    [[nodiscard]] QStringList visibleLines() const;
    // Scrolls so that the line holding raw byte `raw` is at the top.
    void revealRawByte(qint64 raw);

Q_SIGNALS:
    void indexingFinished();
    void saveRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Shown {
        QByteArray text;
        qint64 raw = 0;
    };
    // `count` lines from line `first`, formatted from the nearest checkpoint before it.
    [[nodiscard]] std::vector<Shown> _format(qint64 first, qint64 count) const;
    [[nodiscard]] qint64 _knownLines() const;
    [[nodiscard]] qint64 _visibleCount() const;
    void _updateScrollRange();
    void _copyAll() const;

    QByteArray _body;
    std::vector<pretty_json::Cursor> _checkpoints;
    qint64 _lines = 0;
    bool _complete = true;
    std::unique_ptr<pretty_json::IndexJob> _job;
    QFont _font;
    qreal _charWidth = 8;
    int _lineHeight = 17;
    qreal _baseline = 13;
    int _widestSeen = 0;  // columns of the widest line shown so far, for the sideways range
};
