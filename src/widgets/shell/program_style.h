#pragma once

#include <QProxyStyle>

// The toolkit's Fusion look, with the few standard icons the main window asks for at once
// drawn from the program's own set. Fusion reads those from picture files by name, and a
// picture read by name makes the toolkit load every installed image-format plugin and its
// libraries (about a megabyte of memory held for the life of the process) just to learn
// that the file is a PNG.
class ProgramStyle final : public QProxyStyle {
    Q_OBJECT

public:
    ProgramStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
