#pragma once

#include "models/response_details.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The headers of a response as they came: one hop of a redirect chain at a time (the
// final answer first), name and value in wire order with repeats, the cookies that
// Set-Cookie lines set, and "Copy all" for the raw header block of the hop shown.
class ResponseHeadersView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResponseHeadersView)

public:
    explicit ResponseHeadersView(QWidget* parent = nullptr);
    ~ResponseHeadersView() override;

    // Shows `details` (may be null: a failed exchange has no headers). The same record
    // again does nothing.
    void setDetails(std::shared_ptr<const ResponseDetails> details);

    // The hop shown, 0 for the first of the chain.
    [[nodiscard]] int currentHop() const;
    void setCurrentHop(int hop);
    // The raw block "Copy all" puts on the clipboard.
    [[nodiscard]] QByteArray rawBlock() const;

private:
    void _showHop(int hop);

    std::shared_ptr<const ResponseDetails> _details;
    QComboBox* _hops;
    QLabel* _statusLine;
    QPushButton* _copyAll;
    QTableWidget* _table;
    QLabel* _cookiesTitle;
    QTableWidget* _cookies;
};
