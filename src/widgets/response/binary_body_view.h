#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

class HexBodyView;
class QLabel;
class QScrollArea;
class QStackedWidget;

// A body that is not text: a caption with its size and type, then the picture when Qt can
// read it as an image, else a hex dump of the raw bytes.
class BinaryBodyView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BinaryBodyView)

public:
    explicit BinaryBodyView(QWidget* parent = nullptr);
    ~BinaryBodyView() override;

    // Shows `raw` as sent with `contentType`; the same buffer again does nothing. An empty
    // buffer drops what was shown.
    void setBody(const QByteArray& raw, const QByteArray& contentType);

    // The picture `raw` holds, when its type is an image type Qt reads; a null image else.
    [[nodiscard]] static QImage pictureOf(const QByteArray& raw, const QByteArray& contentType);

    [[nodiscard]] bool showsPicture() const;
    [[nodiscard]] QString caption() const;

Q_SIGNALS:
    void saveRequested();

private:
    QByteArray _raw;
    QLabel* _caption;
    QStackedWidget* _stack;
    QScrollArea* _pictureArea;
    QLabel* _picture;
    HexBodyView* _hex;
};
