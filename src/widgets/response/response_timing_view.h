#pragma once

#include "models/response_details.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QGridLayout;
class QLabel;

// Where the time of an exchange went: each phase as a bar placed where it ran within the
// whole, with its figure in milliseconds, then the total, the HTTP version and the address
// the answer came from.
class ResponseTimingView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResponseTimingView)

public:
    struct Phase {
        QString name;
        qint64 micros = 0;
    };

    explicit ResponseTimingView(QWidget* parent = nullptr);
    ~ResponseTimingView() override;

    void setDetails(std::shared_ptr<const ResponseDetails> details);

    // The phases in the order they ran, as shown.
    [[nodiscard]] static QList<Phase> phasesOf(const ResponseTiming& timing);
    // "12.34 ms": two decimals, so the figures add up to the total within a millisecond.
    [[nodiscard]] static QString figure(qint64 micros);

private:
    std::shared_ptr<const ResponseDetails> _details;
    QGridLayout* _grid;
    QLabel* _empty;
};
